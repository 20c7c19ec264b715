/* A fuzz target's own working folder: a fresh temporary folder made on first use, entered for
 * the length of one input and left again afterwards for the folder the target was started in
 * (kept open from the start), so that the fuzzer's corpus and seed paths, which are relative to
 * that folder, stay valid between inputs.  It lies in memory (/dev/shm) where that exists, so
 * that the files an input writes, syncs and removes cost no disk work. */
#ifndef ZUVO_FUZZ_FUZZ_FOLDER_H
#define ZUVO_FUZZ_FUZZ_FOLDER_H

#include <fcntl.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

class FuzzFolder {
 public:
  /* prefix: the temporary folder's name without the XXXXXX. */
  explicit FuzzFolder(const char *prefix) : start_(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (start_ < 0) abort();
    std::string tmpl = std::string("/dev/shm/") + prefix + "XXXXXX";
    if (!mkdtemp(tmpl.data())) {
      tmpl = std::string("/tmp/") + prefix + "XXXXXX";
      if (!mkdtemp(tmpl.data())) abort();
    }
    path_ = tmpl;
  }
  /* Removes the folder with what it holds when the run ends normally. */
  ~FuzzFolder() {
    nftw(path_.c_str(), [](const char *p, const struct stat *, int, FTW *) { return remove(p); }, 16,
         FTW_DEPTH | FTW_PHYS);
    close(start_);
  }
  FuzzFolder(const FuzzFolder &) = delete;
  FuzzFolder &operator=(const FuzzFolder &) = delete;
  const std::string &path() const { return path_; }

  /* Enters the folder until it goes out of scope. */
  class Inside {
   public:
    explicit Inside(const FuzzFolder &f) : back_(f.start_) {
      if (chdir(f.path_.c_str()) != 0) abort();
    }
    ~Inside() {
      if (fchdir(back_) != 0) abort();
    }
    Inside(const Inside &) = delete;
    Inside &operator=(const Inside &) = delete;

   private:
    int back_;
  };

 private:
  int start_;  // the folder the target was started in
  std::string path_;
};

#endif
