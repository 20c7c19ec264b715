/*
 * Test helpers for the image kit: a private temporary folder, shell commands including the Python
 * fixture maker, whole-file reads and writes, and a PNM/PAM reader. read_pnm loads the file with
 * read_file, pulls header words through token, and scales every sample to 8 bits into a Pnm.
 * decode_with chains run and read_pnm: a command's output goes to a file, which is then read as
 * PNM.
 */
#include "tests/imagekit/fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace imagekit_test {

TempDir::TempDir() {
  // mkdtemp replaces the XXXXXX in this writable array in place; if it fails, dir_ falls back to
  // /tmp itself.
  char tmpl[] = "/tmp/imagekit_test_XXXXXX";
  const char *made = mkdtemp(tmpl);
  dir_ = made ? made : "/tmp";
}

TempDir::~TempDir() {
  // Only a folder this object made is removed; the /tmp fallback is never deleted.
  if (dir_ != "/tmp") run("rm -rf '" + dir_ + "'");
}

// A zero status from std::system counts as success; a failed start or any non-zero exit gives
// false.
bool run(const std::string &command) { return std::system(command.c_str()) == 0; }

bool make_fixture(const std::string &kind, const std::string &path, const std::string &args) {
  // The ZUVO_SOURCE_DIR environment variable, when set, overrides the source root compiled into
  // the build.
  const char *root = std::getenv("ZUVO_SOURCE_DIR");
  std::string script = std::string(root ? root : ZUVO_SOURCE_DIR_BUILT) + "/tests/imagekit/make_fixtures.py";
  // Script and path are single-quoted, but kind and args are not, so the shell splits args into
  // separate words such as "w=37 h=23 mode=L".
  return run("/usr/bin/python3 '" + script + "' " + kind + " '" + path + "' " + args);
}

std::vector<uint8_t> read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  // A missing or unreadable file gives an empty vector rather than an error.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool write_file(const std::string &path, const std::vector<uint8_t> &bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
  // Returns true only if the stream opened and the whole write succeeded.
  return bool(out);
}

namespace {

// Reads the next header token, passing over blanks and comments.
bool token(const std::vector<uint8_t> &b, size_t *pos, std::string *out) {
  // Whitespace and comments from # to the end of the line are skipped first; the token then runs
  // to the next whitespace, and false means the data ended first.
  out->clear();
  while (*pos < b.size()) {
    if (b[*pos] == '#') {
      while (*pos < b.size() && b[*pos] != '\n') ++*pos;
    } else if (std::isspace(b[*pos])) {
      ++*pos;
    } else {
      break;
    }
  }
  while (*pos < b.size() && !std::isspace(b[*pos])) out->push_back(char(b[(*pos)++]));
  return !out->empty();
}

}  // namespace

bool read_pnm(const std::string &path, Pnm *pnm) {
  std::vector<uint8_t> b = read_file(path);
  size_t pos = 0;
  std::string t;
  if (!token(b, &pos, &t)) return false;
  if (t == "P7") {
    std::string key, value;
    while (token(b, &pos, &key) && key != "ENDHDR") {
      token(b, &pos, &value);
      if (key == "WIDTH") pnm->width = std::atoi(value.c_str());
      if (key == "HEIGHT") pnm->height = std::atoi(value.c_str());
      if (key == "DEPTH") pnm->depth = std::atoi(value.c_str());
      if (key == "MAXVAL") pnm->maxval = std::atoi(value.c_str());
      // Everything else on a TUPLTYPE line is skipped, so a tuple type of several words is not
      // read as further keys.
      if (key == "TUPLTYPE") while (pos < b.size() && b[pos] != '\n') ++pos;
    }
  } else if (t == "P5" || t == "P6") {
    pnm->depth = t == "P5" ? 1 : 3;
    std::string w, h, m;
    if (!token(b, &pos, &w) || !token(b, &pos, &h) || !token(b, &pos, &m)) return false;
    pnm->width = std::atoi(w.c_str());
    pnm->height = std::atoi(h.c_str());
    pnm->maxval = std::atoi(m.c_str());
  } else if (t == "P4") {
    std::string w, h;
    if (!token(b, &pos, &w) || !token(b, &pos, &h)) return false;
    pnm->width = std::atoi(w.c_str());
    pnm->height = std::atoi(h.c_str());
    pnm->depth = 1;
    pnm->maxval = 1;
    // A P4 header has no maxval, so only the single blank after the height is skipped.
    ++pos;
    // Rows are padded to whole bytes: a width of 10 takes 2 bytes a row.
    size_t row = (size_t(pnm->width) + 7) / 8;
    if (b.size() < pos + row * pnm->height) return false;
    pnm->samples.resize(size_t(pnm->width) * pnm->height);
    for (int y = 0; y < pnm->height; ++y)
      for (int x = 0; x < pnm->width; ++x)
        pnm->samples[size_t(y) * pnm->width + x] =
            (b[pos + y * row + x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
    return true;
  } else {
    return false;
  }
  ++pos;  // the single blank after the header
  size_t count = size_t(pnm->width) * pnm->height * pnm->depth;
  // A maxval above 255 means two bytes per sample, high byte first.
  int bytes = pnm->maxval > 255 ? 2 : 1;
  // A missing or non-positive size, or too few bytes for every sample, rejects the file.
  if (pnm->width <= 0 || pnm->height <= 0 || b.size() < pos + count * bytes) return false;
  pnm->samples.resize(count);
  for (size_t i = 0; i < count; ++i) {
    unsigned v = bytes == 2 ? (b[pos + 2 * i] << 8) | b[pos + 2 * i + 1] : b[pos + i];
    // Other maxvals are rescaled with rounding: maxval 1000 and v 500 give (127500 + 500) / 1000 =
    // 128.
    pnm->samples[i] = uint8_t(pnm->maxval == 255 ? v : (v * 255 + pnm->maxval / 2) / pnm->maxval);
  }
  return true;
}

bool decode_with(const std::string &command, const std::string &out, Pnm *pnm) {
  // The command's error output is discarded; false if it exits non-zero or its output is not
  // readable PNM.
  return run(command + " > '" + out + "' 2>/dev/null") && read_pnm(out, pnm);
}

}  // namespace imagekit_test
