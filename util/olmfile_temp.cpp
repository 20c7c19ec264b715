#include "util/olmfile_temp.h"

#include <sys/stat.h>

#include "platform/files/files.h"
#include "util/olmfile.h"
#include "util/olmfile_handle.h"

namespace {
void (*move_hook)(void) = nullptr;
}

OLMFile *ZuvoTempFileCreate(const char *temp_name, int32_t buffer_size, ZuvoTempCreate *why) {
  int fd = zuvo_file_create_held(temp_name);
  OLMFile *file = fd >= 0 ? OLMFileFromHandle(fd, buffer_size, temp_name) : nullptr;
  if (why) *why = file ? ZUVO_TEMP_CREATED : fd == ZUVO_FILE_HELD ? ZUVO_TEMP_HELD : ZUVO_TEMP_CREATE_FAILED;
  return file;
}

ZuvoTempFinish ZuvoTempFileFinish(OLMFile *file, const char *temp_name, const char *output_name,
                                  uint32_t flags) {
  /* Synced whether or not the last bytes came through the buffer: a writer may have written
   * the descriptor itself. */
  if (OLMFileFlush(file, 0) != 0 || (!(flags & ZUVO_TEMP_UNSYNCED) && zuvo_file_sync(file->handle) != 0)) {
    ZuvoTempFileDiscard(file, temp_name);
    return ZUVO_TEMP_WRITE_FAILED;
  }
  if (move_hook) move_hook();
  ZuvoTempFinish result = ZUVO_TEMP_MOVED;
  if (zuvo_file_move(temp_name, output_name, 1) != 0) {
    struct stat st;
    result = lstat(output_name, &st) == 0 ? ZUVO_TEMP_NOT_REPLACED : ZUVO_TEMP_NOT_MOVED;
    if (flags & ZUVO_TEMP_DISCARD_UNMOVED) {
      ZuvoTempFileDiscard(file, temp_name);
      return result;
    }
  }
  /* Everything was written by the flush; a late close error changes nothing. */
  OLMFileClose(file);
  return result;
}

void ZuvoTempFileDiscard(OLMFile *file, const char *temp_name) {
  OLMFileErase(temp_name);
  OLMFileClose(file);
}

void ZuvoTempFileSetMoveHook(void (*hook)(void)) { move_hook = hook; }
