#include "util/olmfile.h"


#include <csignal>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>


namespace {

std::string temp_path(const std::string &leaf) {
  return testing::TempDir() + "olmfile_" + std::to_string(getpid()) + "_" + leaf;
}

std::vector<uint8_t> slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void spit(const std::string &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(OLMFileBits, PartialByteIsPaddedOnClose) {
  for (int32_t buf : {0, 4096}) {
    std::string p = temp_path("bits");
    OLMFile *f = OLMFileCreate(buf, p.c_str());
    ASSERT_NE(f, nullptr);
    OLMFilePutBits(f, 5, 3);
    OLMFilePutBits(f, 127, 7);
    EXPECT_EQ(OLMFileBitPos(f), 2u);
    EXPECT_EQ(OLMFileClose(f), 0);
    EXPECT_EQ(slurp(p), (std::vector<uint8_t>{0xFD, 0x03})) << "buffer " << buf;
    unlink(p.c_str());
  }
}

TEST(OLMFileBits, CountIsTakenModulo32) {
  std::string p = temp_path("mod32");
  spit(p, std::string("\x11\x22\x33\x44\x55\x66\x77\x88\x99", 9));
  OLMFile *f = OLMFileOpen(64, p.c_str(), OLMFILE_READ);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(OLMFileGetBits(f, 0), 0u);
  EXPECT_EQ(OLMFileGetPos(f), 0u);
  EXPECT_EQ(OLMFileGetBits(f, 32), 0x44332211u);
  EXPECT_EQ(OLMFileGetBits(f, 33), 1u);  // bit 0 of 0x55
  EXPECT_EQ(OLMFileBitPos(f), 1u);
  EXPECT_EQ(OLMFileGetPos(f), 4u);        // the partial byte is not yet consumed
  EXPECT_EQ(OLMFileGetBits(f, 7), 0x55u >> 1);
  EXPECT_EQ(OLMFileGetPos(f), 5u);
  // A byte read across the bit stream: low bits from the partial byte, high from the next.
  EXPECT_EQ(OLMFileGetBits(f, 4), 0x6u);
  EXPECT_EQ(OLMFileGet8(f), uint8_t((0x66 >> 4) | (0x77 << 4)));
  OLMFileClose(f);
  unlink(p.c_str());
}

TEST(OLMFile, ReadAfterWriteContinuesAtTheWrittenPosition) {
  std::string p = temp_path("rw");
  spit(p, "0123456789");
  OLMFile *f = OLMFileOpen(4, p.c_str(), OLMFILE_READWRITE);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(OLMFileGet8(f), '0');
  OLMFilePut(f, "ab", 2);
  OLMFilePutBits(f, 1, 3);  // completed with zero bits by the switch to reading
  EXPECT_EQ(OLMFileGetPos(f), 3u);  // the pending bits are not counted
  EXPECT_EQ(OLMFileGet8(f), 1);     // the read starts with the completed byte
  EXPECT_EQ(OLMFileGetPos(f), 4u);
  EXPECT_EQ(OLMFileClose(f), 0);
  EXPECT_EQ(slurp(p), (std::vector<uint8_t>{'0', 'a', 'b', 1, '4', '5', '6', '7', '8', '9'}));
  unlink(p.c_str());
}

TEST(OLMFile, NewFileCountsBufferedBytes) {
  std::string p = temp_path("new");
  OLMFile *f = OLMFileCreate(1024, p.c_str());
  ASSERT_NE(f, nullptr);
  OLMFilePut32(f, 0x01020304);
  EXPECT_EQ(OLMFileGetPos(f), 4u);
  EXPECT_EQ(OLMFileSize(f), 4u);
  EXPECT_EQ(slurp(p).size(), 0u);  // nothing has reached the disk yet
  EXPECT_EQ(OLMFileClose(f), 0);
  EXPECT_EQ(slurp(p), (std::vector<uint8_t>{4, 3, 2, 1}));
  unlink(p.c_str());
}

TEST(OLMFile, AlignPadsPastTheEndAndMovesInside) {
  struct Case {
    uint64_t pos;
    uint32_t n;
    uint64_t want_pos, want_size;
  } cases[] = {{5, 4, 8, 8}, {8, 4, 8, 8}, {1, 4, 4, 8}, {3, 0, 3, 8}, {8, 16, 16, 16}};
  std::string p = temp_path("align");
  spit(p, "abcde");
  OLMFile *f = OLMFileOpen(16, p.c_str(), OLMFILE_READWRITE);
  ASSERT_NE(f, nullptr);
  for (const Case &c : cases) {
    OLMFileSetPos(f, c.pos);
    OLMFileAlign(f, c.n);
    EXPECT_EQ(OLMFileGetPos(f), c.want_pos) << c.pos << " " << c.n;
    EXPECT_EQ(OLMFileSize(f), c.want_size) << c.pos << " " << c.n;
  }
  EXPECT_EQ(OLMFileClose(f), 0);
  std::vector<uint8_t> want{'a', 'b', 'c', 'd', 'e'};
  want.resize(16, 0);
  EXPECT_EQ(slurp(p), want);
  unlink(p.c_str());
}

TEST(OLMFile, GetLine) {
  std::string p = temp_path("lines");
  spit(p, "one\r\ntwo\nabcdefgh");
  OLMFile *f = OLMFileOpen(3, p.c_str(), OLMFILE_READ);
  ASSERT_NE(f, nullptr);
  char line[64];
  EXPECT_STREQ(OLMFileGetLine(f, line, sizeof line), "one");
  EXPECT_STREQ(OLMFileGetLine(f, line, sizeof line), "two");
  EXPECT_STREQ(OLMFileGetLine(f, line, 5), "abcd");
  EXPECT_STREQ(OLMFileGetLine(f, line, 5), "efgh");
  EXPECT_STREQ(OLMFileGetLine(f, line, sizeof line), "");
  EXPECT_STREQ(OLMFileGetLine(f, line, 1), "");
  OLMFileClose(f);
  unlink(p.c_str());
}

TEST(OLMFile, NamesErasingAndRenaming) {
  std::string dir = temp_path("");
  std::string longname = dir + std::string(200 - dir.size(), 'n');
  OLMFile *f = OLMFileCreate(0, longname.c_str());
  ASSERT_NE(f, nullptr);
  char name[OLMFILE_NAME_SIZE];
  EXPECT_EQ(std::string(OLMFileGetName(f, name)), longname.substr(0, 127));
  EXPECT_EQ(std::string(name), longname.substr(0, 127));
  EXPECT_EQ(OLMFileClose(f), 0);

  std::string other = temp_path("renamed");
  EXPECT_EQ(OLMFileRename(longname.c_str(), other.c_str()), 1u);  // arguments swapped
  EXPECT_EQ(OLMFileRename(other.c_str(), longname.c_str()), 0u);
  EXPECT_EQ(OLMFileErase(longname.c_str()), 1u);
  EXPECT_EQ(OLMFileErase(other.c_str()), 0u);
  EXPECT_EQ(OLMFileOpen(0, other.c_str(), OLMFILE_READ), nullptr);
  EXPECT_EQ(OLMFileOpen(0, other.c_str(), 7), nullptr);
  EXPECT_EQ(OLMFileOpen(0, nullptr, OLMFILE_READ), nullptr);
}

TEST(OLMFile, LogStringAppends) {
  std::string p = temp_path("log");
  unlink(p.c_str());
  EXPECT_NE(LogString(p.c_str(), "first\n"), 0u);
  EXPECT_NE(LogString(p.c_str(), "second"), 0u);
  std::vector<uint8_t> got = slurp(p);
  EXPECT_EQ(std::string(got.begin(), got.end()), "first\nsecond");
  // An existing log that cannot be opened for writing is never replaced.
  if (geteuid() != 0) {
    chmod(p.c_str(), 0444);
    EXPECT_EQ(LogString(p.c_str(), "third"), 0u);
    got = slurp(p);
    EXPECT_EQ(std::string(got.begin(), got.end()), "first\nsecond");
  }
  EXPECT_EQ(LogString((testing::TempDir() + "no/such/dir/log").c_str(), "x"), 0u);
  unlink(p.c_str());
}

TEST(OLMFileErrors, FullDeviceShowsInFlagFlushAndClose) {
  // Spilled by a flush.
  OLMFile *f = OLMFileCreate(4096, "/dev/full");
  ASSERT_NE(f, nullptr);
  OLMFilePut(f, "abc", 3);
  EXPECT_EQ(f->write_error, 0u);
  EXPECT_NE(OLMFileFlush(f, 0), 0);
  EXPECT_EQ(f->write_error, 1u);
  EXPECT_NE(OLMFileClose(f), 0);

  // Spilled by a seek, by a switch to reading, by setting the time, by closing.
  enum { kSeek, kRead, kTime, kClose, kBits };
  for (int how : {kSeek, kRead, kTime, kClose, kBits}) {
    f = OLMFileCreate(64, "/dev/full");
    ASSERT_NE(f, nullptr);
    if (how == kBits) OLMFilePutBits(f, 1, 1);
    else OLMFilePut8(f, 1);
    uint8_t b;
    if (how == kSeek) OLMFileSetPos(f, 0);
    if (how == kRead) OLMFileGetNB(f, &b, 1);
    if (how == kTime) OLMFileSetTime(f, 0x01D00000);
    if (how != kClose && how != kBits) {
      EXPECT_EQ(f->write_error, 1u) << how;
    }
    EXPECT_NE(OLMFileClose(f), 0) << how;
  }

  // A direct write past the buffer.
  f = OLMFileCreate(16, "/dev/full");
  ASSERT_NE(f, nullptr);
  std::vector<uint8_t> big(100, 7);
  EXPECT_EQ(OLMFilePut(f, big.data(), 100), 100u);
  EXPECT_EQ(f->write_error, 1u);
  EXPECT_NE(OLMFileClose(f), 0);
}

TEST(OLMFileErrors, FileSizeLimitInAChild) {
  std::string p = temp_path("fsize");
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = {1000, 1000};
    setrlimit(RLIMIT_FSIZE, &lim);
    OLMFile *f = OLMFileCreate(256, p.c_str());
    if (!f) _exit(10);
    for (int i = 0; i < 900; ++i) OLMFilePut8(f, uint8_t(i));
    if (OLMFileFlush(f, 1) != 0 || f->write_error) _exit(11);  // still below the limit
    for (int i = 0; i < 300; ++i) OLMFilePut8(f, uint8_t(i));
    int flag = int(f->write_error);
    int closed = OLMFileClose(f);
    _exit(flag == 1 && closed != 0 ? 0 : 12);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(slurp(p).size(), 1000u);
  unlink(p.c_str());
}

TEST(OLMFileErrors, RefusedSeekKeepsThePosition) {
  std::string p = temp_path("seek");
  spit(p, "0123456789");
  for (int32_t buf : {0, 4}) {
    OLMFile *f = OLMFileOpen(buf, p.c_str(), OLMFILE_READWRITE);
    ASSERT_NE(f, nullptr);
    OLMFileGet8(f);
    OLMFileGet8(f);
    EXPECT_EQ(OLMFileSetPos(f, uint64_t(1) << 63), 2u);
    EXPECT_EQ(f->write_error, 1u);
    EXPECT_EQ(OLMFileGetPos(f), 2u);
    EXPECT_EQ(OLMFileGet8(f), '2');
    OLMFileClose(f);
  }
  unlink(p.c_str());
}

TEST(OLMFile, SparseFileBeyond4GB) {
  std::string p = temp_path("sparse");
  const uint64_t far = (uint64_t(5) << 30) + 3;
  OLMFile *f = OLMFileCreate(65536, p.c_str());
  ASSERT_NE(f, nullptr);
  OLMFilePut8(f, 0x5A);
  EXPECT_EQ(OLMFileSetPos(f, far), 1u);
  OLMFilePut32(f, 0xDEADBEEF);
  EXPECT_EQ(OLMFileGetPos(f), far + 4);
  EXPECT_EQ(OLMFileClose(f), 0);

  f = OLMFileOpen(4096, p.c_str(), OLMFILE_READ);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(OLMFileSize(f), far + 4);
  OLMFileSetPos(f, far - 2);
  EXPECT_EQ(OLMFileGet16(f), 0u);
  EXPECT_EQ(OLMFileGet32(f), 0xDEADBEEFu);
  EXPECT_EQ(OLMFileAtEnd(f), 1);
  OLMFileSetPos(f, (uint64_t(1) << 32) + 1);
  EXPECT_EQ(OLMFileGetPos(f), (uint64_t(1) << 32) + 1);
  EXPECT_EQ(OLMFileGet8(f), 0u);
  OLMFileSetPos(f, 0);
  EXPECT_EQ(OLMFileGet8(f), 0x5Au);
  EXPECT_EQ(OLMFileAtEnd(f), 0);
  OLMFileClose(f);
  unlink(p.c_str());
}

TEST(OLMFileBits, StoredDeflateBlockInflates) {
  std::string p = temp_path("deflate");
  std::string text = "bits least significant first, a stored block";
  OLMFile *f = OLMFileCreate(32, p.c_str());
  ASSERT_NE(f, nullptr);
  OLMFilePutBits(f, 1, 1);  // last block
  OLMFilePutBits(f, 0, 2);  // stored
  OLMFileByteAlign(f);
  uint16_t len = uint16_t(text.size());
  OLMFilePutBits(f, len, 16);
  OLMFilePutBits(f, uint16_t(~len), 16);
  for (char c : text) OLMFilePutBits(f, uint8_t(c), 8);
  ASSERT_EQ(OLMFileClose(f), 0);

  std::vector<uint8_t> raw = slurp(p);
  z_stream z{};
  ASSERT_EQ(inflateInit2(&z, -15), Z_OK);
  std::vector<uint8_t> out(256);
  z.next_in = raw.data();
  z.avail_in = uInt(raw.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
  EXPECT_EQ(std::string(out.begin(), out.begin() + long(z.total_out)), text);
  inflateEnd(&z);
  unlink(p.c_str());
}

TEST(OLMFile, ClosedAndNullRecords) {
  EXPECT_EQ(OLMFileClose(nullptr), 0);
  std::string p = temp_path("closed");
  OLMFile *f = OLMFileCreate(16, p.c_str());
  ASSERT_NE(f, nullptr);
  int fd = f->handle;
  f->handle = -1;  // as after a failed open of the system file
  EXPECT_EQ(OLMFilePut8(f, 1), 1u);
  EXPECT_EQ(OLMFileGetPos(f), 0u);
  EXPECT_EQ(OLMFileAtEnd(f), 1);
  EXPECT_EQ(OLMFileGetName(f, nullptr), nullptr);
  EXPECT_EQ(OLMFileClose(f), 0);
  close(fd);
  unlink(p.c_str());
}

}  // namespace
