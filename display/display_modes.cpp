// Process-wide display state: the accelerated device and its primary surface, the display-mode
// request and its depth cascades, and the plain mode changes with their user count.
#include <cstring>

#include "display/display_state.h"

extern "C" const ZuvoDisplayBackend *ZuvoDisplayBackendSDL(void);

namespace {

// The single state shared by all display code; as a namespace-scope object it starts zeroed.
ZuvoDisplayGlobals g_state;

const ZuvoDisplayBackend *Backend() {
  // Falls back to the SDL backend on first use when none was set.
  if (!g_state.backend) g_state.backend = ZuvoDisplayBackendSDL();
  return g_state.backend;
}

// A request counts only when width, height and depth are all nonzero.
int RequestComplete() {
  return g_state.mode_width != 0 && g_state.mode_height != 0 && g_state.mode_depth != 0;
}

void ClearRequest() {
  g_state.mode_width = g_state.mode_height = g_state.mode_depth = 0;
}

void ReadScreen(ZuvoWindow *window) {
  ZuvoScreenInfo info{};
  Backend()->screen_info(window, &info);
  g_state.screen_width = info.width;
  g_state.screen_height = info.height;
  g_state.screen_depth = info.depth;
}

}  // namespace

extern "C" {

ZuvoDisplayGlobals *ZuvoDisplayState(void) {
  // Called for its side effect: it makes sure a backend is set before the state is handed out.
  Backend();
  return &g_state;
}

void ZuvoDisplaySetBackend(const ZuvoDisplayBackend *backend) {
  // Resets the whole state, including device references, mode users and the cursor cache, before
  // installing the backend; a null backend selects SDL.
  std::memset(&g_state, 0, sizeof g_state);
  g_state.backend = backend ? backend : ZuvoDisplayBackendSDL();
}

const ZuvoDisplayBackend *ZuvoDisplayGetBackend(void) { return Backend(); }

void ZuvoDisplaySetError(const char *text) {
  // Longer text is cut to 255 characters, and the last byte is always a terminator.
  std::strncpy(g_state.last_error, text, sizeof g_state.last_error - 1);
  g_state.last_error[sizeof g_state.last_error - 1] = 0;
}

const char *ZuvoDisplayLastError(void) { return g_state.last_error; }

void ZuvoDisplaySetMode(uint32_t width, uint32_t height, uint32_t depth_code) {
  g_state.mode_width = width;
  g_state.mode_height = height;
  g_state.mode_depth = depth_code;
}

// A plain depth gives itself alone; each named code gives a fixed try order, for example
// ZUVO_DEPTH_TRY_TRUE tries 32, 24, then 16. An unknown code gives no depths, so no mode is tried.
int ZuvoDepthCascade(uint32_t code, uint32_t depths[3]) {
  switch (code) {
    case 8: case 16: case 24: case 32:
      depths[0] = code;
      return 1;
    case ZUVO_DEPTH_AT_LEAST_HIGH:
      depths[0] = 16; depths[1] = 32; depths[2] = 24;
      return 3;
    case ZUVO_DEPTH_TRY_TRUE:
      depths[0] = 32; depths[1] = 24; depths[2] = 16;
      return 3;
    case ZUVO_DEPTH_TRUE_ONLY:
      depths[0] = 32; depths[1] = 24;
      return 2;
    default:
      return 0;
  }
}

int ZuvoDirectDrawAcquire(int change_mode, ZuvoWindow *window) {
  const ZuvoDisplayBackend *be = Backend();
  // Later acquires only count one more reference.
  if (g_state.device_refs > 0) {
    g_state.device_refs++;
    return 1;
  }
  if (g_state.device_failed) return 0;
  // Without a complete request no mode change is attempted.
  if (!RequestComplete()) change_mode = 0;
  if (!be->device_create(window, change_mode)) {
    // Only a missing device is remembered; a refused window may work another time.
    return 0;
  }
  g_state.device_window = window;
  g_state.device_changed_mode = 0;
  if (change_mode) {
    uint32_t depths[3];
    int n = ZuvoDepthCascade(g_state.mode_depth, depths);
    // Stops at the first depth the screen then reports; a mode set with a different depth is kept
    // and the next depth is tried on top of it.
    for (int i = 0; i < n; i++) {
      if (!be->set_mode(window, g_state.mode_width, g_state.mode_height, depths[i])) continue;
      g_state.device_changed_mode = 1;
      ZuvoScreenInfo info{};
      be->screen_info(window, &info);
      if (info.depth == depths[i]) break;
    }
  }
  // The request is used once, whether or not any mode was set.
  ClearRequest();
  ZuvoSurfaceDesc desc{};
  desc.kind = ZUVO_SURFACE_PRIMARY;
  g_state.primary = be->surface_create(window, &desc);
  if (!g_state.primary) {
    // A failed primary surface undoes the mode and the device, leaving device_refs at 0.
    if (g_state.device_changed_mode) be->restore_mode(window);
    g_state.device_changed_mode = 0;
    be->device_release();
    return 0;
  }
  be->device_caps(&g_state.overlay_mask, &g_state.blt_mask);
  ZuvoPixelFormat fmt{};
  be->surface_format(g_state.primary, &fmt);
  g_state.screen_bytes = fmt.bits_per_pixel / 8;
  ReadScreen(window);
  if (fmt.bits_per_pixel <= 8) {
    g_state.colour_key = 253;
  } else {
    // x & (0 - x) keeps the lowest set bit of each mask. Example: red 0xF800 and blue 0x001F give
    // 0x0800 + 0x0001 = 0x0801.
    g_state.colour_key = (fmt.red_mask & (0u - fmt.red_mask)) + (fmt.blue_mask & (0u - fmt.blue_mask));
  }
  g_state.device_refs = 1;
  return 1;
}

void ZuvoDirectDrawRelease(void) {
  const ZuvoDisplayBackend *be = Backend();
  // Extra releases are ignored; only the last reference tears down.
  if (g_state.device_refs <= 0) return;
  if (--g_state.device_refs > 0) return;
  if (g_state.primary) be->surface_release(g_state.primary);
  g_state.primary = nullptr;
  // Releasing the device gives back the mode that it set.
  if (g_state.device_changed_mode) be->restore_mode(g_state.device_window);
  g_state.device_changed_mode = 0;
  be->device_release();
  g_state.device_window = nullptr;
}

int ZuvoChangeDisplayMode(ZuvoWindow *window, int change_mode) {
  const ZuvoDisplayBackend *be = Backend();
  // Refused while the device is held.
  if (g_state.device_refs > 0) return 0;
  if (change_mode && RequestComplete()) {
    uint32_t depths[3];
    int n = ZuvoDepthCascade(g_state.mode_depth, depths);
    int matched = 0;
    for (int i = 0; i < n && !matched; i++) {
      if (!be->set_mode(window, g_state.mode_width, g_state.mode_height, depths[i])) continue;
      g_state.mode_changed = 1;
      g_state.mode_window = window;
      ZuvoScreenInfo info{};
      be->screen_info(window, &info);
      // Unlike the device path, a mode with the wrong depth is undone before the next depth is
      // tried.
      if (info.depth == depths[i]) {
        matched = 1;
      } else {
        be->restore_mode(window);
      }
    }
    // When no depth matched, a set with depth 0 is tried as a last resort.
    if (!matched && be->set_mode(window, g_state.mode_width, g_state.mode_height, 0)) {
      g_state.mode_changed = 1;
      g_state.mode_window = window;
    }
    ClearRequest();
  }
  // Every successful call, with or without a mode change, refreshes the screen facts and adds one
  // user that ZuvoReleaseDisplayMode must drop.
  ReadScreen(window);
  g_state.screen_bytes = g_state.screen_depth / 8;
  g_state.mode_users++;
  return 1;
}

void ZuvoReleaseDisplayMode(ZuvoWindow *window) {
  if (g_state.mode_users <= 0) return;
  if (--g_state.mode_users > 0) return;
  if (g_state.mode_changed) {
    // Restores on the window that changed the mode, or else on the one given.
    Backend()->restore_mode(g_state.mode_window ? g_state.mode_window : window);
    g_state.mode_changed = 0;
    g_state.mode_window = nullptr;
  }
}

}  // extern "C"
