/* The player: start-up, the file loop, the idle-time playback loop and its window handling. */
#ifndef ZUVO_PLAYER_PLAYER_H
#define ZUVO_PLAYER_PLAYER_H

#include <stdint.h>

#include "decoder/zuvo_playback.h"
#include "decoder/zuvo_video.h"
#include "display/zuvo_display.h"
#include "player/player_host.h"
#include "player/player_settings.h"

enum { PLAYER_LOGO_MS = 2250, PLAYER_PREVIEW_WAIT_MS = 500 };
/* At most this long (while not paused) the last picture of a pass waits for its sound to play
 * out, so that a device that stopped playing cannot hold the player. */
enum { PLAYER_SOUND_END_MS = 5000 };

/* Quit states. */
enum { PLAYER_PLAYING = 0, PLAYER_QUIT_FILE = 1, PLAYER_QUIT_LOGO = 2 };

typedef struct Player {
  PlayerSettings s;
  const PlayerHostOps *host;
  const char *program_path;      /* the player's own program file */
  /* The remaining command text and the file list as parsed (for each pass), text_size bytes
   * each: room for the default text, the whole real command line and the /! text. */
  char *text;
  char *saved_list;
  size_t text_size;
  ZuvoWindow *window;
  ZuvoVideo *video;
  ZuvoDisplay *display;
  ZuvoDisplay *kept_display;
  uint32_t paused;               /* 0 or all bits set */
  int quit_state;
  int finished;
  int sound_to_end;              /* the pass is over: its sound plays out before the next */
  uint32_t sound_end_since;      /* when it began waiting (0 = not yet) */
  int has_focus;
  int destroyed;
  int quit_posted;
  int logo_active;
  uint32_t logo_end;
  int file_fd;                   /* for the colon and bar name forms, or -1 */
  uint32_t preview_start;
  int mouse_moves;
  int32_t mouse_x, mouse_y;
  int fill_suppressed;
  int32_t origin_x, origin_y;
  int32_t window_x, window_y;    /* where the window was placed */
  int32_t window_width, window_height;
  PlayerTextLine stats_box;      /* the statistics line's place (/Q) */
  int32_t target_width, target_height;
  int32_t sleep_debt;
  int said_no_sound;             /* "playing without sound" was said (once per run) */
  int have_totals;
  ZuvoTotals totals;
  int exit_code;
} Player;

/* Runs the whole program on the command text (argv already joined, without the program name);
 * returns the exit code. */
int PlayerRun(Player *p, const PlayerHostOps *host, const char *program_path, const char *command_line);

/* Shows the help box; returns the exit code of a run that ends with it (1). */
int PlayerShowHelp(const PlayerHostOps *host);

/* Pieces of the loop, for tests. */
void PlayerInit(Player *p, const PlayerHostOps *host, const char *program_path);
int PlayerOpenFile(Player *p, const char *name);  /* 1 open, 0 failed (box shown) */
void PlayerPlaceWindow(Player *p);
/* One pass of the idle loop: 0 while it goes on, 1 once the quit message was reached. */
int PlayerLoopPass(Player *p);
void PlayerHandleEvent(Player *p, const PlayerEvent *event);
void PlayFrame(Player *p);
void PlayLogoVideo(Player *p);
void PlayerCleanup(Player *p);
void PlayerCloseFileHandle(Player *p);
/* Destroys the window; its destruction ends the loop. */
void PlayerDestroyWindow(Player *p);

/* The built-in logo movie (a Zuvo file image), or null when the build has none. */
const uint8_t *PlayerLogoMovie(uint64_t *size);

#endif
