/* What the player needs from its surroundings: window events, the window itself, message
 * boxes, text in the window and the web browser.  The program runs it on SDL2 (player/host_sdl.cpp); tests script
 * it.  Time comes from OLMTimerRead and sleeping from the clock interface, so tests drive both
 * with a manual clock. */
#ifndef ZUVO_PLAYER_HOST_H
#define ZUVO_PLAYER_HOST_H

#include <stdint.h>

#include "display/zuvo_display.h"
#include "player/player_settings.h"

typedef enum PlayerEventKind {
  PLAYER_EVENT_KEY_DOWN,     /* any key pressed */
  PLAYER_EVENT_CHAR,         /* a typed character (ch) */
  PLAYER_EVENT_BUTTON_DOWN,  /* any mouse button */
  PLAYER_EVENT_LBUTTON_UP,
  PLAYER_EVENT_MOUSE_MOVE,   /* x, y */
  PLAYER_EVENT_FOCUS_GAINED,
  PLAYER_EVENT_FOCUS_LOST,
  PLAYER_EVENT_DEACTIVATED,  /* the application lost the foreground */
  PLAYER_EVENT_PAINT,
  PLAYER_EVENT_MOVED,        /* the window moved to x, y (screen position of the window) */
  PLAYER_EVENT_CLOSE,        /* closed through its frame (a screen saver passes over it) */
  PLAYER_EVENT_SUSPEND,      /* the system is about to suspend */
  PLAYER_EVENT_QUIT          /* the program is told to end (a signal, the session ending) */
} PlayerEventKind;

typedef struct PlayerEvent {
  PlayerEventKind kind;
  int32_t x, y;
  int32_t ch;
} PlayerEvent;

/* PLAYER_BOX_REPORT: an information box holding a report the user asked for (the summary);
 * without a display it goes to standard output. */
enum { PLAYER_BOX_INFO = 0, PLAYER_BOX_ERROR = 1, PLAYER_BOX_REPORT = 2 };

/* A line of text in an opaque box of the window's client area, centred on x. */
typedef struct PlayerTextLine {
  int32_t left, top, right, bottom;
  int32_t x;
  uint32_t color, background; /* 0xRRGGBB */
} PlayerTextLine;

typedef struct PlayerHostOps {
  /* 1 and the next event when one is waiting, else 0. */
  int (*poll_event)(void *ctx, PlayerEvent *event);
  /* The player window "Zuvo Video Player" of the settings' style; null on failure. */
  ZuvoWindow *(*create_window)(void *ctx, const PlayerSettings *settings);
  void (*destroy_window)(void *ctx, ZuvoWindow *window);
  void (*show_window)(void *ctx, ZuvoWindow *window, int show);
  void (*place_window)(void *ctx, ZuvoWindow *window, int32_t x, int32_t y, int32_t width, int32_t height);
  void (*window_position)(void *ctx, ZuvoWindow *window, int32_t *x, int32_t *y);
  void (*fill_black)(void *ctx, ZuvoWindow *window);
  void (*message_box)(void *ctx, const char *text, const char *title, int kind);
  /* A question with Yes and No buttons over the window; 1 for Yes. */
  int (*ask_yes_no)(void *ctx, ZuvoWindow *window, const char *text, const char *title);
  void (*open_url)(void *ctx, const char *url);
  void (*screen_size)(void *ctx, int32_t *width, int32_t *height);
  /* Size of a line in the window's text font (0, 0 without a font). */
  void (*measure_text)(void *ctx, ZuvoWindow *window, const char *text, int32_t *width, int32_t *height);
  void (*draw_text)(void *ctx, ZuvoWindow *window, const PlayerTextLine *line, const char *text);
  void *ctx;
} PlayerHostOps;

#endif
