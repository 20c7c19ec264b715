// Text lines through SDL2_ttf, with the font file that fontconfig matches for "sans-serif".
#include "platform/text/text.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <string>

// Owns the TTF_Font opened by zuvo_font_open; the path is kept so that zuvo_font_path can hand out
// its characters for as long as the font stays open.
struct ZuvoFont {
  TTF_Font *ttf;
  std::string path;
};

namespace {

// Per thread, so a failed open on one thread never overwrites another thread's message;
// zuvo_font_error returns this string's characters, which stay valid until the next zuvo_font_open
// on the same thread.
thread_local std::string g_error;

// The file of the best "sans-serif" match, or "" when fontconfig knows none.  A configuration
// of its own is loaded for each look-up, so the process keeps no fontconfig state.
std::string MatchSansSerif() {
  FcConfig *config = FcInitLoadConfigAndFonts();
  if (!config) return {};
  std::string path;
  FcPattern *pattern = FcNameParse(reinterpret_cast<const FcChar8 *>("sans-serif"));
  if (pattern) {
    // The configuration's substitutions and then the defaults fill in the bare family name, so
    // FcFontMatch has a complete pattern to rank fonts against.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern *match = FcFontMatch(config, pattern, &result);
    FcChar8 *file = nullptr;
    if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
      path = reinterpret_cast<const char *>(file);
    // The file string belongs to match, so it is copied into path before match is destroyed.
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
  }
  FcConfigDestroy(config);
  return path;
}

SDL_Surface *BackgroundOnly(int width, int height, ZuvoTextColor bg) {
  SDL_Surface *s = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
  if (s) SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, bg.r, bg.g, bg.b));
  return s;
}

}  // namespace

extern "C" {

ZuvoFont *zuvo_font_open(int pixel_size) {
  g_error.clear();
  if (pixel_size <= 0) {
    g_error = "font size must be positive";
    return nullptr;
  }
  std::string path = MatchSansSerif();
  if (path.empty()) {
    g_error = "no font found for \"sans-serif\" (is fonts-dejavu-core installed?)";
    return nullptr;
  }
  // Each successful open calls TTF_Init once and zuvo_font_close calls TTF_Quit once, so the calls
  // stay paired; the failure path below quits for the same reason.
  if (TTF_Init() != 0) {
    g_error = std::string("cannot start SDL_ttf: ") + TTF_GetError();
    return nullptr;
  }
  TTF_Font *ttf = TTF_OpenFont(path.c_str(), pixel_size);
  if (!ttf) {
    g_error = "cannot open font " + path + ": " + TTF_GetError();
    TTF_Quit();
    return nullptr;
  }
  return new ZuvoFont{ttf, path};
}

void zuvo_font_close(ZuvoFont *font) {
  if (!font) return;
  TTF_CloseFont(font->ttf);
  TTF_Quit();
  delete font;
}

const char *zuvo_font_error(void) { return g_error.c_str(); }

const char *zuvo_font_path(const ZuvoFont *font) { return font->path.c_str(); }

int zuvo_font_height(const ZuvoFont *font) { return TTF_FontHeight(font->ttf); }

int zuvo_font_ascent(const ZuvoFont *font) { return TTF_FontAscent(font->ttf); }

int zuvo_font_measure(ZuvoFont *font, const char *utf8, int *width, int *height) {
  int w = 0, h = 0;
  // Null or empty text skips TTF_SizeUTF8 and stays 0 wide; the height reported is always the font
  // height, never the h measured, so "" gives width 0 and a full line height.
  if (utf8 && *utf8 && TTF_SizeUTF8(font->ttf, utf8, &w, &h) != 0) return -1;
  if (width) *width = w;
  if (height) *height = TTF_FontHeight(font->ttf);
  return 0;
}

SDL_Surface *zuvo_font_render(ZuvoFont *font, const char *utf8, ZuvoTextColor fg, ZuvoTextColor bg) {
  int width = 0, height = 0;
  if (zuvo_font_measure(font, utf8, &width, &height) != 0) return nullptr;
  // A 0-wide surface is not made; empty text gets a 1-pixel column of bg and returns at the next
  // line without rendering glyphs.
  SDL_Surface *line = BackgroundOnly(width > 0 ? width : 1, height, bg);
  if (!line || width == 0) return line;
  // Glyphs that reach beyond the line's height (block and box characters) are cut to it.
  SDL_Surface *shaded = TTF_RenderUTF8_Shaded(font->ttf, utf8, SDL_Color{fg.r, fg.g, fg.b, 255},
                                              SDL_Color{bg.r, bg.g, bg.b, 255});
  // The blit converts the shaded glyphs into the ARGB line and is clipped to the line's size,
  // which is what cuts tall glyphs; SDL_FreeSurface accepts null, so a failed render frees
  // cleanly.
  if (!shaded || SDL_BlitSurface(shaded, nullptr, line, nullptr) != 0) {
    SDL_FreeSurface(shaded);
    SDL_FreeSurface(line);
    return nullptr;
  }
  SDL_FreeSurface(shaded);
  return line;
}

int zuvo_font_draw(ZuvoFont *font, SDL_Surface *dest, int x, int y, const char *utf8, ZuvoTextColor fg,
                   ZuvoTextColor bg) {
  if (!dest) return -1;
  SDL_Surface *line = zuvo_font_render(font, utf8, fg, bg);
  if (!line) return -1;
  // Without blending, the line's pixels replace dest's outright instead of being mixed in.
  SDL_SetSurfaceBlendMode(line, SDL_BLENDMODE_NONE);
  // SDL_BlitSurface reads only x and y from this rectangle and clips to dest's clip rectangle.
  SDL_Rect to{x, y, line->w, line->h};
  int rc = SDL_BlitSurface(line, nullptr, dest, &to);
  SDL_FreeSurface(line);
  return rc == 0 ? 0 : -1;
}

}  // extern "C"
