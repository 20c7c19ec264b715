// Text of the SDL backend; drawn once the shared text layer is there.
#include "platform/window/sdl_text.h"

namespace zwin {

bool text_ready() { return false; }

void draw_text(SDL_Surface *, const DrawOp &) {}

}  // namespace zwin
