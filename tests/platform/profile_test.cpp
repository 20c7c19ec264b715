/*
 * Exercises the INI-style profile store under a private XDG_CONFIG_HOME. The tests cover where its
 * file lives, case-insensitive reads with defaults and truncation, and writes that change one key
 * or remove a key or section while keeping comments and other lines. A last test makes a write
 * fail and checks that the file is left unchanged. The fixture saves the caller's XDG_CONFIG_HOME
 * and puts it back afterwards, and it removes its own folder both before and after each test.
 */
#include "platform/profile/profile.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class Profile : public testing::Test {
 protected:
  void SetUp() override {
    const char *old = std::getenv("XDG_CONFIG_HOME");
    had_ = old != nullptr;
    if (old) old_ = old;
    dir_ = testing::TempDir() + "profile_" + std::to_string(getpid());
    // Clears what an earlier run under the same process id may have left, so the first read in a
    // test finds no file.
    ASSERT_EQ(std::system(("rm -rf '" + dir_ + "'").c_str()), 0);
    setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    file_ = dir_ + "/zuvo/win.ini";
  }
  void TearDown() override {
    std::system(("rm -rf '" + dir_ + "'").c_str());
    if (had_) setenv("XDG_CONFIG_HOME", old_.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
  }
  // Gives the stored value or def, read through a 256-byte buffer.
  std::string get(const char *section, const char *key, const char *def = "none") {
    char buf[256];
    zuvo_profile_get_string(section, key, def, buf, sizeof buf);
    return buf;
  }
  std::string contents() {
    std::ifstream in(file_);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Makes both folder levels first, since the stream cannot create them; mkdir failing on an
  // existing folder is harmless here.
  void write(const std::string &text) {
    mkdir(dir_.c_str(), 0700);
    mkdir((dir_ + "/zuvo").c_str(), 0700);
    std::ofstream(file_) << text;
  }
  bool had_ = false;
  std::string old_, dir_, file_;
};

TEST_F(Profile, PathFollowsXdgConfigHome) {
  char p[512];
  ASSERT_EQ(zuvo_profile_path(p, sizeof p), 0);
  EXPECT_EQ(std::string(p), file_);
  char tiny[4];
  EXPECT_EQ(zuvo_profile_path(tiny, sizeof tiny), -1);
  unsetenv("XDG_CONFIG_HOME");
  // Without XDG_CONFIG_HOME the path falls back to HOME's .config folder; that check is skipped
  // when HOME is unset.
  std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  if (!home.empty()) {
    ASSERT_EQ(zuvo_profile_path(p, sizeof p), 0);
    EXPECT_EQ(std::string(p), home + "/.config/zuvo/win.ini");
  }
}

TEST_F(Profile, ReadsWithoutCase) {
  EXPECT_EQ(get("Zuvo", "ZuvoQuickPlay"), "none");  // no file yet
  // Mixes CRLF and LF endings, blanks around the key and '=', a quoted value, a comment line and a
  // key of the same name in another section, which must not match.
  write("; comment\n[Other]\nKey=wrong\n[ZUVO]\r\n  zuvoquickplay = \"a b\" \r\nJPEGLevel=85\nEmpty=\n");
  EXPECT_EQ(get("zuvo", "ZuvoQuickPlay"), "a b");
  EXPECT_EQ(get("Zuvo", "Empty"), "");
  EXPECT_EQ(get("Zuvo", "Key"), "none");
  EXPECT_EQ(get("Missing", "Key"), "none");
  EXPECT_EQ(zuvo_profile_get_int("zuvo", "jpeglevel", 3), 85);
  // A value that is not a number gives the default.
  EXPECT_EQ(zuvo_profile_get_int("zuvo", "ZuvoQuickPlay", 3), 3);
  char small[3];
  // Values are cut to fit with room for the terminator, and the return counts the characters kept:
  // 2 for a 3-byte buffer, as "a b" becomes "a ".
  EXPECT_EQ(zuvo_profile_get_string("zuvo", "jpeglevel", "", small, sizeof small), 2u);
  EXPECT_STREQ(small, "85");
  EXPECT_EQ(zuvo_profile_get_string("Zuvo", "ZuvoQuickPlay", "", small, sizeof small), 2u);
  EXPECT_STREQ(small, "a ");
}

TEST_F(Profile, WritesKeepOtherLines) {
  ASSERT_EQ(zuvo_profile_write_string("Zuvo", "LastVersionCheckDate", "20261215"), 0);  // creates the folder
  EXPECT_EQ(contents(), "[Zuvo]\nLastVersionCheckDate=20261215\n");

  // The existing key keeps its place but takes the spelling of the new write, while the section
  // header keeps its own. A new key goes after the section's last non-blank line, and a new
  // section is added at the end.
  write("; keep me\n[zuvo]\nlastversioncheckdate=1\n\nOther=2\n\n[Next]\nA=1\n");
  ASSERT_EQ(zuvo_profile_write_string("ZUVO", "LastVersionCheckDate", "3"), 0);
  ASSERT_EQ(zuvo_profile_write_string("Zuvo", "New", "4"), 0);
  ASSERT_EQ(zuvo_profile_write_string("Third", "B", "5"), 0);
  EXPECT_EQ(contents(),
            "; keep me\n[zuvo]\nLastVersionCheckDate=3\n\nOther=2\nNew=4\n\n[Next]\nA=1\n[Third]\nB=5\n");
  // A null value deletes the key; a null key deletes the whole section with its lines.
  ASSERT_EQ(zuvo_profile_write_string("Zuvo", "other", nullptr), 0);
  ASSERT_EQ(zuvo_profile_write_string("next", nullptr, nullptr), 0);
  EXPECT_EQ(contents(), "; keep me\n[zuvo]\nLastVersionCheckDate=3\n\nNew=4\n\n[Third]\nB=5\n");
  EXPECT_EQ(get("third", "b"), "5");
}

TEST_F(Profile, FailedWriteLeavesTheFile) {
  // Root is not held back by the folder's mode, so the write would succeed.
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  write("[A]\nk=1\n");
  chmod((dir_ + "/zuvo").c_str(), 0500);  // no temporary file can be made beside it
  EXPECT_EQ(zuvo_profile_write_string("A", "k", "2"), -1);
  chmod((dir_ + "/zuvo").c_str(), 0700);
  // The old contents survive whole, neither emptied nor cut.
  EXPECT_EQ(contents(), "[A]\nk=1\n");
}

}  // namespace
