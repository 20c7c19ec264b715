/* What callers of the status window and the worker dialog hand over and get back: window
 * handles, the caller's resource record (its icon and its dialog descriptions), the log
 * receiver, and the message numbers that a dialog filter sees.  Message numbers, show commands
 * and command identifiers keep the values of the system the tools were first written for, so
 * callers' filters and callbacks compare the same numbers.  Compiles as C and as C++. */
#ifndef ZUVO_PLATFORM_WINDOW_OLM_WINDOW_H
#define ZUVO_PLATFORM_WINDOW_OLM_WINDOW_H

#include <stdint.h>

/* A window: a status window, a worker dialog, one of their controls or a log receiver.  A
 * handle is never dereferenced; one of a destroyed window is refused by every call. */
typedef struct OLMWindow OLMWindow;

/* Controls of a dialog description. */
enum { OLM_CONTROL_TEXT = 1, OLM_CONTROL_BUTTON = 2 };

typedef struct OLMControlDesc {
  uint32_t kind;            /* OLM_CONTROL_TEXT or OLM_CONTROL_BUTTON */
  int32_t id;               /* the command a button sends; 2 is Cancel (Esc sends it too) */
  const char *text;         /* a '&' marks the next letter as the button's key */
  int32_t x, y, width, height; /* pixels of the dialog's client area */
  uint8_t is_default;       /* the button that Enter presses */
} OLMControlDesc;

typedef struct OLMDialogDesc {
  const char *name;         /* the worker dialog looks for "OLMDialog" */
  const char *class_name;   /* the worker dialog's must be "OLMClass" */
  const char *title;
  int32_t width, height;    /* the client area in pixels */
  const OLMControlDesc *controls;
  uint32_t control_count;
} OLMDialogDesc;

/* A "module instance": the caller's resource record. */
typedef struct OLMModule {
  const char *icon;         /* its icon: the path of a BMP image, or null for none */
  const OLMDialogDesc *dialogs;
  uint32_t dialog_count;
} OLMModule;

/* A log window: receives the final status text of a status window (word 0x1234, the text and
 * its terminating zero) and its restore notice (word 0x900, no bytes).  Kept by pointer. */
typedef struct OLMLogWindow {
  void (*receive)(void *context, uint32_t word, const void *data, uint32_t size);
  void *context;
} OLMLogWindow;

enum {
  OLM_LOG_STATUS = 0x1234, /* data word of the final status text */
  OLM_LOG_RESTORE = 0x900  /* the status window was restored from its minimised state */
};

/* Messages. */
enum {
  OLM_WM_NULL = 0x0000,
  OLM_WM_CREATE = 0x0001,
  OLM_WM_DESTROY = 0x0002,
  OLM_WM_SETFOCUS = 0x0007,
  OLM_WM_SETTEXT = 0x000C,
  OLM_WM_PAINT = 0x000F,
  OLM_WM_CLOSE = 0x0010,
  OLM_WM_QUERYENDSESSION = 0x0011,
  OLM_WM_QUIT = 0x0012,
  OLM_WM_ERASEBKGND = 0x0014,
  OLM_WM_COPYDATA = 0x004A,
  OLM_WM_KEYDOWN = 0x0100,
  OLM_WM_KEYUP = 0x0101,
  OLM_WM_COMMAND = 0x0111,
  OLM_WM_SYSCOMMAND = 0x0112,
  OLM_WM_TIMER = 0x0113,
  OLM_WM_LBUTTONDOWN = 0x0201,
  OLM_WM_LBUTTONUP = 0x0202,
  OLM_WM_WORKER_ENDED = 0x8C88 /* the worker dialog's worker has returned */
};

/* Window commands of OLM_WM_SYSCOMMAND (compare with the low 4 bits cleared). */
enum { OLM_SC_MINIMIZE = 0xF020, OLM_SC_CLOSE = 0xF060, OLM_SC_RESTORE = 0xF120 };

/* Key codes of OLM_WM_KEYDOWN and OLM_WM_KEYUP; letters and digits are their upper-case
 * characters.  The second parameter has bit 0 set with Shift and bit 29 with Alt. */
enum { OLM_VK_TAB = 9, OLM_VK_RETURN = 13, OLM_VK_ESCAPE = 27, OLM_VK_SPACE = 32 };

/* Show commands. */
enum {
  OLM_SW_HIDE = 0,
  OLM_SW_SHOWNORMAL = 1,
  OLM_SW_SHOWMINIMIZED = 2,
  OLM_SW_SHOWMAXIMIZED = 3,
  OLM_SW_SHOWNOACTIVATE = 4,
  OLM_SW_SHOW = 5,
  OLM_SW_MINIMIZE = 6,
  OLM_SW_SHOWMINNOACTIVE = 7,
  OLM_SW_SHOWNA = 8,
  OLM_SW_RESTORE = 9
};

/* Command identifiers and box answers. */
enum { OLM_IDOK = 1, OLM_IDCANCEL = 2, OLM_IDYES = 6, OLM_IDNO = 7 };

#endif
