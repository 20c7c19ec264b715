// The program end to end: a movie named on the command line, and a copy of the player with a
// movie appended to its program file and its default command line patched to point at it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/support/program_files.h"
#include "tests/support/zuvo_container_writer.h"
#include "tests/support/zuvo_plane_writer.h"
#include "tests/support/zuvo_sound_fixture.h"

namespace {

std::vector<uint8_t> read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<uint8_t> small_movie(int frames, bool sound = false) {
  ZuvoFixture f;
  f.flags = 0x20000u;
  for (int i = 0; i < frames; i++) {
    ZuvoFixtureFrame fr;
    fr.y = zuvotest::WritePlane(zuvotest::UniformPlane(16, 16, zuvotest::Fill(60 + i)));
    f.frames.push_back(fr);
  }
  std::vector<uint8_t> decoded;
  if (sound) ZuvoFixtureAddTone(&f, 11025, 1, 16, &decoded);
  return ZuvoWriteContainer(f);
}

// Runs a program with SDL's dummy drivers; returns its exit code and what it printed.
int run(const std::string &command, std::string *output) {
  std::string full = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy " + command + " 2>&1";
  FILE *p = popen(full.c_str(), "r");
  if (!p) return -1;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) *output += buf;
  int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A display number that no X server listens on: no socket of that number, named or abstract.
std::string UnservedDisplay() {
  std::ifstream in("/proc/net/unix");
  std::string sockets((std::istreambuf_iterator<char>(in)), {});
  for (int n = 917;; n++) {
    std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
    if (access(socket.c_str(), F_OK) != 0 && sockets.find(socket + "\n") == std::string::npos)
      return ":" + std::to_string(n);
  }
}

}  // namespace

// "--help" and "-h" show the help as a run without a movie does (on standard error without a
// display) and end the same way.
TEST(PlayerProgram, HelpSwitchesShowTheHelp) {
  std::string bare;
  int bare_code = run(ZUVOPLAY_PATH, &bare);
  EXPECT_EQ(bare_code, 1);
  EXPECT_NE(bare.find("  SYNTAX: ZuvoPlay <Zuvo1 Zuvo2 ...> [/Switches]:"), std::string::npos) << bare;
  for (const char *ask : {" --help", " -h", " /L2 --help"}) {
    std::string out;
    EXPECT_EQ(run(std::string(ZUVOPLAY_PATH) + ask, &out), bare_code) << ask;
    EXPECT_EQ(out, bare) << ask;
  }
}

// Without a sound device the sound library's probe stays quiet; the player says once, in one
// line, that it plays without sound, and plays.
TEST(PlayerProgram, MissingSoundDeviceIsSaidOnceInOneLine) {
  std::string movie = ::testing::TempDir() + "/with_sound.zuv";
  ASSERT_TRUE(ZuvoWriteContainerFile(movie, small_movie(4, true)));
  for (const char *output : {"", "/Z "}) {
    std::string out;
    EXPECT_EQ(run("env SDL_AUDIODRIVER=alsa ALSA_CARD=zuvo_no_such_card " + std::string(ZUVOPLAY_PATH) + " " +
                      output + movie + " " + movie,
                  &out),
              0)
        << out;
    EXPECT_EQ(out.find("ALSA lib"), std::string::npos) << out;
    size_t said = 0;
    for (size_t at = out.find("playing without sound"); at != std::string::npos;
         at = out.find("playing without sound", at + 1))
      said++;
    if (access("/dev/snd", F_OK) != 0) {
      EXPECT_EQ(said, 1u) << out;
    } else {
      EXPECT_LE(said, 1u) << out;
    }
    EXPECT_NE(out.find("played 16x16, 4 of 4 frames"), std::string::npos) << out;
  }
}

// Names in UTF-8 are words of their own letters, with or without blanks in them, also where
// they begin or end the name (given relative to the folder the player runs in).
TEST(PlayerProgram, PlaysAMovieNamedOnTheCommandLine) {
  std::string dir = ::testing::TempDir(), pid = std::to_string(getpid());
  const std::string seven = "\u0441\u0435\u043c\u044c", film = "\u0444\u0438\u043b\u044c\u043c",
                    ext = ".\u0437\u0443\u0432";
  for (const std::string &leaf : {"named_" + pid + ".zuv", seven + "_" + pid + ".zuv",
                                  seven + " " + pid + " " + film + ".zuv", pid + " " + film + ext}) {
    SCOPED_TRACE(leaf);
    std::string movie = dir + "/" + leaf;
    ASSERT_TRUE(ZuvoWriteContainerFile(movie, small_movie(4)));
    std::string out;
    EXPECT_EQ(run("env -C '" + dir + "' " + ZUVOPLAY_PATH + " /L2 '" + leaf + "'", &out), 0) << out;
    EXPECT_NE(out.find("8 of 4 frames"), std::string::npos) << out;
    unlink(movie.c_str());
  }
}

// A display that cannot be reached is said and ends the program with status 1; on a driver
// without a screen the player plays and closes its display buffer before its window.
TEST(PlayerProgram, UnreachableDisplayIsSaidAndScreenlessDriversPlay) {
  std::string movie = ::testing::TempDir() + "/display_" + std::to_string(getpid()) + ".zuv";
  ASSERT_TRUE(ZuvoWriteContainerFile(movie, small_movie(2)));
  std::string display = UnservedDisplay(), out;
  EXPECT_EQ(run("env -u SDL_VIDEODRIVER -u WAYLAND_DISPLAY DISPLAY=" + display + " " + ZUVOPLAY_PATH + " " + movie,
                &out),
            1)
      << out;
  EXPECT_NE(out.find("zuvoplay: the display \"" + display + "\" cannot be opened."), std::string::npos) << out;
  out.clear();
  // Under the sanitizers: the GL stack behind the offscreen driver keeps allocations for the
  // life of the process, some in libraries it has unloaded, which no suppression can name, and
  // its drawing threads share memory outside what ThreadSanitizer sees.
  const char *asan = std::getenv("ASAN_OPTIONS"), *tsan = std::getenv("TSAN_OPTIONS");
  std::string quiet = "ASAN_OPTIONS='" + std::string(asan ? asan : "") + ":detect_leaks=0' TSAN_OPTIONS='" +
                      std::string(tsan ? tsan : "") + ":report_bugs=0' ";
  EXPECT_EQ(run("env SDL_VIDEODRIVER=offscreen " + quiet + ZUVOPLAY_PATH + " " + movie, &out), 0) << out;
  EXPECT_NE(out.find("2 of 2 frames"), std::string::npos) << out;
  unlink(movie.c_str());
}

TEST(PlayerProgram, PlaysTheMovieAppendedToItself) {
  std::vector<uint8_t> program = read_file(ZUVOPLAY_PATH);
  uint64_t offset = 0, size = 0;
  ASSERT_TRUE(ElfSection(program, ".zuvo_cmdline", &offset, &size));
  ASSERT_EQ(size, 512u);
  for (uint64_t i = 0; i < size; i++) ASSERT_EQ(program[offset + i], '~');

  std::string text = ":" + std::to_string(program.size());
  std::memcpy(program.data() + offset, text.data(), text.size());
  std::vector<uint8_t> movie = small_movie(3);
  program.insert(program.end(), movie.begin(), movie.end());

  std::string copy = ::testing::TempDir() + "/zuvoplay-with-movie-" + std::to_string(getpid());
  {
    std::ofstream o(copy, std::ios::binary);
    o.write(reinterpret_cast<const char *>(program.data()), std::streamsize(program.size()));
  }
  ASSERT_EQ(chmod(copy.c_str(), 0755), 0);
  std::string out;
  EXPECT_EQ(run(copy, &out), 0) << out;
  EXPECT_NE(out.find("3 of 3 frames"), std::string::npos) << out;
  unlink(copy.c_str());
}
