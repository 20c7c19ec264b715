/*
 * Reads and writes one INI file in the user's config folder, keeping nothing between calls. Each
 * read loads the whole file as lines and scans them with section_of and entry_of, matching names
 * without case. A write loads the same lines and finds the section's span and the key's first
 * line. It then edits the vector and writes every line to a mkstemp file beside the profile, which
 * is synced, closed and renamed over it. A missing file reads as empty, so the first write creates
 * it.
 */
#include "platform/profile/profile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/files/files.h"

namespace {

// Trailing carriage returns go as well, so CRLF files read like LF files; leading ones are kept.
std::string trim(const std::string &s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

bool same(const std::string &a, const char *b) { return strcasecmp(a.c_str(), b) == 0; }

// A section header "[name]": its name, or false for any other line.
bool section_of(const std::string &line, std::string *name) {
  std::string t = trim(line);
  // Text after the closing bracket is ignored, so "[a] x" names section "a"; "[]" names the empty
  // section.
  if (t.size() < 2 || t.front() != '[') return false;
  size_t close = t.find(']');
  if (close == std::string::npos) return false;
  *name = trim(t.substr(1, close - 1));
  return true;
}

// A "key=value" line: its key and value, or false.
bool entry_of(const std::string &line, std::string *key, std::string *value) {
  std::string t = trim(line);
  // Comment lines start with ';' or '#' after trimming; the key ends at the first '=', so a value
  // may itself hold '='.
  if (t.empty() || t[0] == ';' || t[0] == '#') return false;
  size_t eq = t.find('=');
  if (eq == std::string::npos) return false;
  *key = trim(t.substr(0, eq));
  // value may be null when only the key is needed, as the writer's scan does.
  if (value) *value = trim(t.substr(eq + 1));
  return true;
}

bool read_lines(const std::string &path, std::vector<std::string> *lines) {
  FILE *fp = std::fopen(path.c_str(), "rb");
  // A missing file counts as success with no lines; any other open failure is an error.
  if (!fp) return errno == ENOENT;
  std::string cur;
  int c;
  while ((c = std::fgetc(fp)) != EOF) {
    if (c == '\n') {
      lines->push_back(cur);
      cur.clear();
    } else {
      cur.push_back(char(c));
    }
  }
  // A last line without a newline is kept; nothing follows the last newline, so writing back one
  // newline per line keeps the file's shape.
  if (!cur.empty()) lines->push_back(cur);
  bool ok = !std::ferror(fp);
  std::fclose(fp);
  return ok;
}

bool make_dirs(const std::string &dir) {
  // Creates every prefix ending before a '/' and then the whole path: "/a/b" tries "/a", then
  // "/a/b". Starting at 1 skips the root, and folders that already exist are accepted.
  for (size_t i = 1; i <= dir.size(); ++i) {
    if (i == dir.size() || dir[i] == '/') {
      std::string part = dir.substr(0, i);
      if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
  }
  return true;
}

bool profile_path(std::string *out) {
  const char *xdg = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  // Only an absolute XDG_CONFIG_HOME is used; otherwise HOME must be absolute or there is no path.
  if (xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const char *home = std::getenv("HOME");
    if (!home || home[0] != '/') return false;
    base = std::string(home) + "/.config";
  }
  *out = base + "/zuvo/win.ini";
  return true;
}

}  // namespace

extern "C" {

int zuvo_profile_path(char *dest, size_t size) {
  std::string p;
  if (!dest || size == 0) return -1;
  dest[0] = 0;
  // The >= test leaves room for the terminating zero copied with the path.
  if (!profile_path(&p) || p.size() >= size) return -1;
  std::memcpy(dest, p.c_str(), p.size() + 1);
  return 0;
}

size_t zuvo_profile_get_string(const char *section, const char *key, const char *def,
                               char *dest, size_t size) {
  std::string value = def ? def : "";
  std::string path;
  std::vector<std::string> lines;
  // A null section or key, or a file that cannot be read, leaves the default.
  if (section && key && profile_path(&path) && read_lines(path, &lines)) {
    bool in = false;
    for (const std::string &line : lines) {
      std::string name, k, v;
      if (section_of(line, &name)) {
        in = same(name, section);
      } else if (in && entry_of(line, &k, &v) && same(k, key)) {
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        value = v;
        break;
      }
    }
  }
  if (!dest || size == 0) return 0;
  // Example: value "hello" with size 4 stores "hel" and returns 3.
  size_t n = value.size() < size - 1 ? value.size() : size - 1;
  std::memcpy(dest, value.data(), n);
  dest[n] = 0;
  return n;
}

int32_t zuvo_profile_get_int(const char *section, const char *key, int32_t def) {
  char buf[64];
  // Values of 64 characters or more are cut to 63 before conversion; the "" default makes a
  // missing key give end == buf and so def.
  zuvo_profile_get_string(section, key, "", buf, sizeof buf);
  char *end;
  errno = 0;
  long v = std::strtol(buf, &end, 10);
  // Overflow sets errno and gives def; text after the digits is ignored, so "12px" reads as 12.
  if (end == buf || errno) return def;
  return int32_t(v);
}

int zuvo_profile_write_string(const char *section, const char *key, const char *value) {
  if (!section) return -1;
  std::string path;
  std::vector<std::string> lines;
  // A read error other than a missing file stops before anything is written.
  if (!profile_path(&path) || !read_lines(path, &lines)) return -1;

  // Locate the section and, inside it, the key.
  long sec = -1, sec_end = long(lines.size()), hit = -1;
  // Only the first section with the name counts: the scan stops at the next header after it, which
  // becomes sec_end, and hit keeps the first matching key.
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string name, k;
    if (section_of(lines[i], &name)) {
      if (sec >= 0) {
        sec_end = long(i);
        break;
      }
      if (same(name, section)) sec = long(i);
    } else if (sec >= 0 && key && hit < 0 && entry_of(lines[i], &k, nullptr) && same(k, key)) {
      hit = long(i);
    }
  }
  if (!key) {
    // Removing a missing section or key returns 0 without writing the file.
    if (sec < 0) return 0;
    // Removes the header and everything up to the next header, comments and blank lines included.
    lines.erase(lines.begin() + sec, lines.begin() + sec_end);
  } else if (!value) {
    if (hit < 0) return 0;
    lines.erase(lines.begin() + hit);
  } else {
    std::string entry = std::string(key) + "=" + value;
    if (hit >= 0) {
      lines[size_t(hit)] = entry;
    } else if (sec >= 0) {
      // After the section's last non-empty line.
      long at = sec_end;
      while (at > sec + 1 && trim(lines[size_t(at - 1)]).empty()) --at;
      lines.insert(lines.begin() + at, entry);
    } else {
      lines.push_back(std::string("[") + section + "]");
      lines.push_back(entry);
    }
  }

  std::string dir = path.substr(0, path.rfind('/'));
  if (!make_dirs(dir)) return -1;
  // mkstemp rewrites the XXXXXX in place, so it needs this writable, zero-terminated copy.
  std::string tmp = path + ".XXXXXX";
  std::vector<char> name(tmp.begin(), tmp.end());
  name.push_back(0);
  int fd = mkstemp(name.data());
  if (fd < 0) return -1;
  std::string text;
  for (const std::string &line : lines) text += line + "\n";
  bool ok = zuvo_file_write(fd, text.data(), text.size()) == int64_t(text.size());
  // Sync and close run even after a failed write, so the descriptor is always closed.
  ok = zuvo_file_sync(fd) == 0 && ok;
  ok = zuvo_file_close(fd) == 0 && ok;
  // The rename happens only when all steps succeeded; otherwise the temporary file is removed and
  // the old profile stays as it was.
  if (ok) ok = std::rename(name.data(), path.c_str()) == 0;
  if (!ok) unlink(name.data());
  return ok ? 0 : -1;
}
}
