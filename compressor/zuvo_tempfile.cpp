#include "compressor/zuvo_tempfile.h"

#include <sys/stat.h>

#include "platform/files/files.h"
#include "util/olmfile.h"
#include "util/olmfile_handle.h"

const char kZuvoTempHeldText[] =
    "Another program is writing this Zuvo output file right now (its temporary file is in use).";
const char kZuvoTempNotReplacedFormat[] = "Zuvo couldn't overwrite, '%s', so the new Zuvo file is called: '%s'.";

namespace {
void (*move_hook)(void) = nullptr;
}

OLMFile *ZuvoTempFileCreate(const char *temp_name, int32_t buffer_size, ZuvoTempCreate *why) {
  int fd = zuvo_file_create_held(temp_name);
  OLMFile *file = fd >= 0 ? OLMFileFromHandle(fd, buffer_size, temp_name) : nullptr;
  if (why) *why = file ? ZUVO_TEMP_CREATED : fd == ZUVO_FILE_HELD ? ZUVO_TEMP_HELD : ZUVO_TEMP_CREATE_FAILED;
  return file;
}

ZuvoTempFinish ZuvoTempFileFinish(OLMFile *file, const char *temp_name, const char *output_name) {
  if (OLMFileFlush(file, 1) != 0) {
    ZuvoTempFileDiscard(file, temp_name);
    return ZUVO_TEMP_WRITE_FAILED;
  }
  if (move_hook) move_hook();
  ZuvoTempFinish result = ZUVO_TEMP_MOVED;
  if (zuvo_file_move(temp_name, output_name, 1) != 0) {
    struct stat st;
    result = lstat(output_name, &st) == 0 ? ZUVO_TEMP_NOT_REPLACED : ZUVO_TEMP_NOT_MOVED;
  }
  /* Everything reached the disk at the flush; a late close error changes nothing. */
  OLMFileClose(file);
  return result;
}

void ZuvoTempFileDiscard(OLMFile *file, const char *temp_name) {
  OLMFileErase(temp_name);
  OLMFileClose(file);
}

void ZuvoTempFileSetMoveHook(void (*hook)(void)) { move_hook = hook; }
