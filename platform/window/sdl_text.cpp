// Text of the SDL backend: the window font ("sans-serif" at 13 pixels), opened once and kept for
// the life of the process; windows of several threads draw through one lock.
#include "platform/window/sdl_text.h"

#include <SDL.h>

#include <mutex>

#include "platform/text/text.h"

namespace zwin {

namespace {

std::mutex g_font_lock;
ZuvoFont *g_font = nullptr;
bool g_tried = false;

ZuvoFont *font_locked() {
  if (!g_tried) {
    g_tried = true;
    g_font = zuvo_font_open(ZUVO_FONT_DEFAULT_SIZE);
  }
  return g_font;
}

int width_of(ZuvoFont *font, const std::string &text) {
  int w = 0;
  return zuvo_font_measure(font, text.c_str(), &w, nullptr) == 0 ? w : 0;
}

// Byte length of the UTF-8 character that starts at index i.
size_t char_length(const std::string &text, size_t i) {
  size_t n = 1;
  while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
  return n;
}

}  // namespace

bool text_ready() {
  std::lock_guard<std::mutex> g(g_font_lock);
  return font_locked() != nullptr;
}

void draw_text(SDL_Surface *surface, const DrawOp &op) {
  std::lock_guard<std::mutex> g(g_font_lock);
  ZuvoFont *font = font_locked();
  if (!font || op.text.empty()) return;
  const int w = width_of(font, op.text), h = zuvo_font_height(font), ascent = zuvo_font_ascent(font);
  int x = op.rect.x, y = op.rect.y;
  switch (op.align) {
    case DrawOp::Left: break;
    case DrawOp::Centre:
      x += (op.rect.w - w) / 2;
      y += (op.rect.h - h) / 2;
      break;
    case DrawOp::Baseline:
      x -= w / 2;
      y -= ascent;
      break;
  }
  const ZuvoTextColor fg{op.color.r, op.color.g, op.color.b};
  const ZuvoTextColor bg{op.background.r, op.background.g, op.background.b};
  zuvo_font_draw(font, surface, x, y, op.text.c_str(), fg, bg);
  if (op.underline >= 0 && size_t(op.underline) < op.text.size()) {
    const size_t at = size_t(op.underline);
    const int from = width_of(font, op.text.substr(0, at));
    const int span = width_of(font, op.text.substr(at, char_length(op.text, at)));
    SDL_Rect line{x + from, y + ascent + 1, span, 1};
    if (line.w > 0) SDL_FillRect(surface, &line, SDL_MapRGB(surface->format, fg.r, fg.g, fg.b));
  }
}

}  // namespace zwin
