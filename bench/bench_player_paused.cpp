// CPU time of the player while a movie with sound is paused: the real loop, SDL host and sound
// output, with a Space typed at the start and Esc typed after the measured interval.
// Usage: bench_player_paused MOVIE [SECONDS]
#include <SDL.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "decoder/zuvo_timer.h"
#include "player/host_sdl.h"
#include "player/player.h"

namespace {

PlayerHostOps host;
uint32_t start_ms, seconds = 5;
int stage = 0;
double cpu_at_pause = 0, cpu_at_end = 0;

double cpu_seconds() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int poll_event(void *ctx, PlayerEvent *e) {
  uint32_t now = OLMTimerRead();
  if (stage == 0 && now - start_ms > 300) {
    stage = 1;
    cpu_at_pause = cpu_seconds();
    *e = PlayerEvent{PLAYER_EVENT_CHAR, 0, 0, ' '};
    return 1;
  }
  if (stage == 1 && now - start_ms > 300 + seconds * 1000) {
    stage = 2;
    cpu_at_end = cpu_seconds();
    *e = PlayerEvent{PLAYER_EVENT_CHAR, 0, 0, 27};
    return 1;
  }
  if (stage == 2 && now - start_ms > 600 + seconds * 1000) {
    stage = 3;
    *e = PlayerEvent{PLAYER_EVENT_CHAR, 0, 0, 27};
    return 1;
  }
  return PlayerSdlHost()->poll_event(ctx, e);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_player_paused MOVIE [SECONDS]\n");
    return 2;
  }
  if (argc > 2) seconds = uint32_t(std::atoi(argv[2]));
  if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "dummy", 1);
  SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  host = *PlayerSdlHost();
  host.poll_event = poll_event;
  static Player p;
  start_ms = OLMTimerRead();
  std::string command = std::string("/L0 \"") + argv[1] + "\"";
  PlayerRun(&p, &host, "/usr/bin/zuvoplay", command.c_str());
  double used = cpu_at_end - cpu_at_pause;
  std::printf("paused for %u s: %.3f s of CPU, %.2f%% of one core\n", seconds, used, 100.0 * used / seconds);
  SDL_Quit();
  return 0;
}
