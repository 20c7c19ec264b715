/*
 * Checks two small platform layers against what the kernel and the file system report. The first
 * test compares the process's own executable path and processor count with the scheduler affinity,
 * narrowing the affinity to one processor and then restoring it so later tests in the process see
 * the original set. The second test checks the rule for quoting single arguments and the joining
 * of arguments back into one command text.
 */
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <sched.h>
#include <string>
#include <unistd.h>

#include "platform/cmdline/cmdline.h"
#include "platform/process/process.h"

namespace {

TEST(Process, OwnPathAndProcessorCount) {
  char path[4096];
  int n = zuvo_process_exe_path(path, sizeof path);
  ASSERT_GT(n, 0);
  EXPECT_EQ(size_t(n), std::strlen(path));
  EXPECT_EQ(path[0], '/');
  EXPECT_NE(std::string(path).find("platform_services_test"), std::string::npos);
  // A buffer too small for the path gives -1 and is left holding an empty string, not a cut path.
  char tiny[4] = "xyz";
  EXPECT_EQ(zuvo_process_exe_path(tiny, sizeof tiny), -1);
  EXPECT_STREQ(tiny, "");

  cpu_set_t set;
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  EXPECT_EQ(zuvo_process_cpu_count(), uint32_t(CPU_COUNT(&set)));
  // A narrower affinity is what counts.
  cpu_set_t one;
  CPU_ZERO(&one);
  // Keeps only the first processor the process is already allowed to run on, so the narrowed set
  // is one the kernel accepts.
  for (int i = 0; i < CPU_SETSIZE; ++i)
    if (CPU_ISSET(i, &set)) {
      CPU_SET(i, &one);
      break;
    }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(zuvo_process_cpu_count(), 1u);
  // Puts the full set back; a failed EXPECT above does not return, so this line is still reached.
  ASSERT_EQ(sched_setaffinity(0, sizeof set, &set), 0);
}

TEST(CommandText, QuotingRule) {
  std::string dir = testing::TempDir();
  std::string existing = dir + "cmdline_" + std::to_string(getpid());
  // Files that exist are made both at an absolute path and in the current folder, so that existing
  // names can be checked by the quoting rule.
  ASSERT_EQ(std::system(("touch '" + existing + "'").c_str()), 0);
  std::string here = "cmdline_here_" + std::to_string(getpid());
  ASSERT_EQ(std::system(("touch '" + here + "'").c_str()), 0);
  struct Case {
    std::string arg;
    bool quoted;
  } cases[] = {
      {"/L3", false},        {"/srv/movies/a.zuv", true}, {"a/b", true},  {"two words", true},
      {"plain", false},      {existing, true},            {here, true},   {"/", true},
      {"", false},           {"/Ofile", false},           {"tab\there", true},
  };
  // Switch-like arguments (/L3, /Ofile), a plain word and the empty string stay bare; a path with
  // an inner slash, a lone slash, blanks, tabs and the names of existing files are quoted.
  for (const Case &c : cases) EXPECT_EQ(zuvo_cmdline_needs_quotes(c.arg.c_str()) != 0, c.quoted) << c.arg;

  const char *argv[] = {"zuvoplay", "/L3", "/srv/movies/a.zuv", here.c_str()};
  std::string want = "/L3 \"/srv/movies/a.zuv\" \"" + here + "\"";
  char buf[256];
  // Joining starts at index 1, skipping the program name, and returns the full length even when
  // the buffer is too small; the 6-byte buffer keeps the first 5 characters and a terminator.
  EXPECT_EQ(zuvo_cmdline_join(buf, sizeof buf, 4, const_cast<char *const *>(argv), 1), want.size());
  EXPECT_EQ(std::string(buf), want);
  char small[6];
  EXPECT_EQ(zuvo_cmdline_join(small, sizeof small, 4, const_cast<char *const *>(argv), 1), want.size());
  EXPECT_STREQ(small, "/L3 \"");
  char *built = zuvo_cmdline_build(4, const_cast<char *const *>(argv), 1);
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(std::string(built), want);
  std::free(built);
  // With only the program name there is nothing to join, and the result is an empty string to
  // free, not null.
  built = zuvo_cmdline_build(1, const_cast<char *const *>(argv), 1);
  ASSERT_NE(built, nullptr);
  EXPECT_STREQ(built, "");
  std::free(built);
  unlink(existing.c_str());
  unlink(here.c_str());
}

}  // namespace
