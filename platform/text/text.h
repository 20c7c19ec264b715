/* Text in windows: one line of UTF-8 drawn with the font that fontconfig matches for
 * "sans-serif" (DejaVu Sans on Debian) through SDL2_ttf.
 *
 *   ZuvoFont *font = zuvo_font_open(ZUVO_FONT_DEFAULT_SIZE);  // null: zuvo_font_error() says why
 *   zuvo_font_measure(font, "Fr: 12", &width, &height);
 *   zuvo_font_draw(font, surface, x, y, "Fr: 12", yellow, black);
 *   zuvo_font_close(font);
 *
 * Lines are drawn with a solid background (the glyphs blended onto it), as an opaque text
 * output does.  Fonts may be used from one thread at a time.  Compiles as C and as C++. */
#ifndef ZUVO_PLATFORM_TEXT_H
#define ZUVO_PLATFORM_TEXT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct SDL_Surface;
typedef struct ZuvoFont ZuvoFont;

/* The size that "the window's default font" stands for, in pixels. */
enum { ZUVO_FONT_DEFAULT_SIZE = 13 };

typedef struct ZuvoTextColor {
  uint8_t r, g, b;
} ZuvoTextColor;

/* Opens the "sans-serif" font with an em size of pixel_size pixels.  Null when fontconfig
 * names no font file or the file cannot be opened; zuvo_font_error() then says which. */
ZuvoFont *zuvo_font_open(int pixel_size);
void zuvo_font_close(ZuvoFont *font);
/* Why the last zuvo_font_open on this thread failed ("" after a success). */
const char *zuvo_font_error(void);
/* The font file that was opened. */
const char *zuvo_font_path(const ZuvoFont *font);

/* Height of a line in pixels (ascent plus descent). */
int zuvo_font_height(const ZuvoFont *font);
/* Distance from the top of a line to its baseline, in pixels. */
int zuvo_font_ascent(const ZuvoFont *font);
/* Size of the line text in pixels: the width of its glyphs and the line height (every line is
 * that high).  An empty text is 0 wide.  0 on success, -1 on failure. */
int zuvo_font_measure(ZuvoFont *font, const char *utf8, int *width, int *height);

/* The line as a new 32-bit surface (SDL_PIXELFORMAT_ARGB8888) of the measured size, fg on bg;
 * free it with SDL_FreeSurface.  An empty text gives a 1 pixel wide surface of bg.  Null on
 * failure.  Glyphs that reach beyond the line height are cut to it. */
struct SDL_Surface *zuvo_font_render(ZuvoFont *font, const char *utf8, ZuvoTextColor fg, ZuvoTextColor bg);
/* Draws the line with its top left corner at (x, y) of dest, cut to dest's clip rectangle.
 * 0 on success, -1 on failure. */
int zuvo_font_draw(ZuvoFont *font, struct SDL_Surface *dest, int x, int y, const char *utf8,
                   ZuvoTextColor fg, ZuvoTextColor bg);

#ifdef __cplusplus
}
#endif

#endif
