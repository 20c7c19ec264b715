/* The player's settings, filled from its command text by the switches. */
#ifndef ZUVO_PLAYER_SETTINGS_H
#define ZUVO_PLAYER_SETTINGS_H

#include <stddef.h>
#include <stdint.h>

enum {
  PLAYER_TEXT_SIZE = 1024,     /* the smallest command text buffer */
  PLAYER_QUICK_PLAY_MAX = 256, /* characters of the profile's "ZuvoQuickPlay" text that /! adds */
  PLAYER_DEFAULT_TEXT_MAX = 511,
  PLAYER_POSITION_CENTRED = -3000,
};

/* Screen-saver modes; a value above 16 is the preview window given with /p. */
enum {
  SAVER_NONE = 0,
  SAVER_PLAIN = 1,    /* started without arguments */
  SAVER_RUNNING = 2,  /* /s */
  SAVER_SETTINGS = 3, /* /c */
};

/* Open flags of the decoder and display flags that the switches set. */
enum : uint32_t {
  OPEN_PRELOAD = 0x2000u,
  OPEN_RATE_OVERRIDE = 0x1000u,
  OPEN_SELECT_TRACK = 0x4000u,
  OPEN_GREY = 0x20000u,
  OPEN_NEVER_SKIP = 0x80000u,
  OPEN_ALPHA = 0x100000u,
  OPEN_NO_FILL_AT_OPEN = 0x200000u,
  OPEN_READ_SPEED = 0x400000u,
  OPEN_FROM_HANDLE = 0x800000u,
  OPEN_READ_BUFFER = 0x1000000u,
  OPEN_NO_IO_THREAD = 0x8000000u,
  OPEN_DISPLAY_OPTION_SHIFT = 28,
  DISPLAY_MODE_REQUEST = 0x800000u,
  DISPLAY_STYLE_MASK = 0x1Fu,
  DISPLAY_STYLE_DIB = 2u,
  DISPLAY_SCALE_MASK = 0xFF000000u,
  WIDTH_SCALE_BIT = 0x10000000u,
  HEIGHT_SCALE_BIT = 0x1000000u,
  EXTRA_ALPHA_AS_GREY = 0x100800u,
};

/* Controls that /U disables. */
enum { CONTROL_PAUSE = 1, CONTROL_SKIP = 2, CONTROL_QUIT = 4 };

typedef struct PlayerSettings {
  int32_t loops_per_file;   /* 0 = endless */
  int32_t loops_of_list;
  uint64_t owner_window;
  int32_t rate_num, rate_den; /* -1, -1: none */
  int32_t track_id;           /* 0: none given */
  int32_t read_speed;         /* 0: none */
  int32_t read_buffer;        /* -1: none */
  int32_t disabled_controls;
  int32_t window_style;       /* 0 normal, 1 no caption, 2 nothing */
  int32_t topmost;
  int32_t wave_out, summary, stats_line, keep_without_focus, black_background, hide_cursor;
  int32_t x, y;
  int32_t width_num, width_den, height_num, height_den;
  int32_t screen_width, screen_height;
  uint32_t open_flags;
  uint32_t display_flags;
  uint32_t extra_conversion_flags;
  uint64_t saver_mode;
  /* The display mode asked for with /D (given to ZuvoDisplaySetMode by the caller). */
  int32_t mode_width, mode_height, mode_depth;
} PlayerSettings;

/* 1 in a screen-saver preview: the player plays in the window the host gave (/p). */
static inline int PlayerInPreview(const PlayerSettings *s) { return s->saver_mode > 16; }

/* What ParseSwitches needs from its surroundings. */
typedef struct PlayerEnvironment {
  int32_t screen_width, screen_height;
  /* Copies the profile's "ZuvoQuickPlay" text (at most size - 1 characters). */
  void (*read_quick_play)(char *out, size_t size);
  size_t text_size; /* bytes of the text buffer that ParseSwitches gets; 0 = PLAYER_TEXT_SIZE */
} PlayerEnvironment;

void PlayerSettingsInit(PlayerSettings *s);

/* Takes every switch out of text (env->text_size bytes), in the player's order. */
void ParseSwitches(char *text, PlayerSettings *s, const PlayerEnvironment *env);

/* Target size for request a/c of a movie size d on a screen size s; adds one scale-request bit
 * (b x 8 integer stretch, b x 2 integer shrink, b x 4 free stretch, b free shrink). */
int32_t ComputeScale(int32_t a, int32_t c, int32_t d, int32_t s, uint32_t b, uint32_t *display_flags);

/* 1 when the program file name ends in "scr" (any case, one trailing '"' ignored). */
int IsScreenSaverName(const char *program_name);
/* The saver mode that the real command line asks for. */
uint64_t ParseScreenSaverArgs(const char *command_line);

/* The help box text. */
const char *PlayerHelpText(void);

/* The three forms of a name in the file list. */
typedef enum { PLAYER_NAME_PLAIN, PLAYER_NAME_OWN_FILE, PLAYER_NAME_INSIDE_FILE } PlayerNameKind;
typedef struct PlayerName {
  PlayerNameKind kind;
  char path[1024]; /* the file to open (with ".zuv" added to a plain name without extension) */
  uint64_t offset; /* where the movie starts in it */
} PlayerName;
/* Returns 0 for a name that is none of the forms (empty). */
int ParsePlayerName(const char *name, PlayerName *out);

#endif
