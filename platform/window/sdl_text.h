// Text operations of the SDL backend, drawn into a window surface.
#ifndef ZUVO_PLATFORM_WINDOW_SDL_TEXT_H
#define ZUVO_PLATFORM_WINDOW_SDL_TEXT_H

#include "platform/window/window.h"

struct SDL_Surface;

namespace zwin {

// Whether text can be drawn (the font could be opened); without it the SDL backend is not used.
bool text_ready();
void draw_text(SDL_Surface *surface, const DrawOp &op);

}  // namespace zwin

#endif
