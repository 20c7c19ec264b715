// Shared by the fuzz targets whose readers open files by name: each input goes into a regular
// file in the target's own folder, which lies in memory (see fuzz_folder.h), so that an input
// costs a write in memory instead of a file written to disk, and an open of its name walks no
// link.
#ifndef ZUVO_FUZZ_MEMFILE_H
#define ZUVO_FUZZ_MEMFILE_H

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_folder.h"

class FuzzMemFile {
 public:
  // The new file folder/name, kept open for writing; aborts when it cannot be made.
  FuzzMemFile(const FuzzFolder &folder, const char *name) : path_(folder.path() + "/" + name) {
    fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd_ < 0) abort();
  }
  ~FuzzMemFile() {
    unlink(path_.c_str());
    close(fd_);
  }
  FuzzMemFile(const FuzzMemFile &) = delete;
  FuzzMemFile &operator=(const FuzzMemFile &) = delete;

  // Makes the file hold exactly these bytes; false when it cannot.  Written before the cut,
  // so that the pages the last input filled are used again instead of freed and made anew;
  // cut only when the last input was longer (a write past the end extends the file itself).
  bool Replace(const uint8_t *data, size_t size) {
    const size_t before = size_;
    size_ = std::max(size_, size);  // the file is no longer than this whatever fails below
    if (size != 0 && pwrite(fd_, data, size, 0) != ssize_t(size)) return false;
    if (size < before && ftruncate(fd_, off_t(size)) != 0) return false;
    size_ = size;
    return true;
  }
  // Gives the file the name path instead of its own (nothing when it has that name); false when
  // it cannot.
  bool MoveTo(const std::string &path) {
    if (path == path_) return true;
    if (rename(path_.c_str(), path.c_str()) != 0) return false;
    path_ = path;
    return true;
  }
  const std::string &path() const { return path_; }
  int fd() const { return fd_; }

 private:
  std::string path_;
  int fd_ = -1;
  size_t size_ = 0;  // of the file
};

#endif
