// The console backend, for when there is no display.  A shown window is one line on standard
// error: its title and the texts it draws, buttons aside ("Compressing: Frame 12 - a.avi").  On a terminal
// the line is rewritten in place; otherwise every change is a line of its own.  Boxes are
// written on standard error too; a question is read from the terminal when standard input is
// one, otherwise it takes its default button, so that a program run in a batch never waits.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

#include "platform/window/backend.h"

namespace zwin {

namespace {

struct ConsoleWindow {
  std::string title;
  std::vector<std::string> texts;
  bool visible = false;
  std::string last; // the line last written
};

std::mutex g_lock;
ConsoleWindow *g_open = nullptr; // the window whose line stands unfinished on the terminal

// Control characters (from file names, say) are shown as '?' so that no text can steer the
// terminal.
std::string printable(const std::string &s) {
  std::string out = s;
  for (char &c : out)
    if ((unsigned char)c < 32 || c == 127) c = '?';
  return out;
}

// Cuts to at most n characters of UTF-8, never inside a character.
std::string cut_chars(const std::string &s, size_t n) {
  size_t chars = 0;
  for (size_t i = 0; i < s.size(); ++i)
    if ((s[i] & 0xC0) != 0x80 && chars++ == n) return s.substr(0, i);
  return s;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

size_t columns() {
  winsize ws{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 1) return ws.ws_col;
  return 80;
}

void finish_line() {
  if (!g_open) return;
  std::fputc('\n', stderr);
  std::fflush(stderr);
  g_open = nullptr;
}

void write_line(ConsoleWindow *w) {
  if (!w->visible) return;
  std::string body;
  for (const std::string &t : w->texts) {
    if (t.empty()) continue;
    if (!body.empty()) body += " - ";
    body += t;
  }
  std::string line = w->title.empty() ? body : body.empty() ? w->title : w->title + ": " + body;
  line = printable(line);
  if (line.empty() || line == w->last) return;
  w->last = line;
  if (isatty(STDERR_FILENO)) {
    if (g_open != w) finish_line();
    std::fprintf(stderr, "\r%s\x1b[K", cut_chars(line, columns() - 1).c_str());
    g_open = w;
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
  std::fflush(stderr);
}

void screen(int32_t *w, int32_t *h) {
  *w = 1024;
  *h = 768;
}

void *create(OLMWindow *, const std::string &title, Rect, const char *) {
  std::lock_guard<std::mutex> g(g_lock);
  auto *w = new ConsoleWindow;
  w->title = title;
  return w;
}

void destroy(void *native) {
  std::lock_guard<std::mutex> g(g_lock);
  auto *w = static_cast<ConsoleWindow *>(native);
  if (g_open == w) finish_line();
  delete w;
}

void show(void *native, Shown state) {
  std::lock_guard<std::mutex> g(g_lock);
  auto *w = static_cast<ConsoleWindow *>(native);
  w->visible = state != Shown::Hidden;
  if (!w->visible && g_open == w) finish_line();
}

void raise(void *) {}

void set_title(void *native, const std::string &title) {
  std::lock_guard<std::mutex> g(g_lock);
  auto *w = static_cast<ConsoleWindow *>(native);
  w->title = title;
  write_line(w);
}

void move(void *, int32_t, int32_t) {}

void present(void *native, const std::vector<DrawOp> &ops, Rect) {
  std::lock_guard<std::mutex> g(g_lock);
  auto *w = static_cast<ConsoleWindow *>(native);
  w->texts.clear();
  for (const DrawOp &op : ops)
    if (op.kind == DrawOp::Text && !op.label) w->texts.push_back(op.text);
  write_line(w);
}

std::string button_list(const BoxSpec &box) {
  std::string list;
  for (int b : box.buttons) list += std::string(list.empty() ? "" : "/") + answer_label(b);
  return list;
}

int message_box(OLMWindow *, void *, const BoxSpec &box) {
  std::lock_guard<std::mutex> g(g_lock);
  finish_line();
  std::string head = printable(box.caption.empty() ? box.text : box.caption + ": " + box.text);
  int def = box.buttons[box.default_index];
  if (box.buttons.size() < 2 || !isatty(STDIN_FILENO)) {
    if (box.buttons.size() < 2)
      std::fprintf(stderr, "%s\n", head.c_str());
    else
      std::fprintf(stderr, "%s [%s] %s\n", head.c_str(), button_list(box).c_str(), answer_label(def));
    std::fflush(stderr);
    return def;
  }
  for (;;) {
    std::fprintf(stderr, "%s [%s] (%s) ", head.c_str(), button_list(box).c_str(), answer_label(def));
    std::fflush(stderr);
    char line[256];
    if (!std::fgets(line, sizeof line, stdin)) {
      std::fputc('\n', stderr);
      return def;
    }
    const char *p = line;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '\n' || *p == '\r' || *p == 0) return def; // an empty answer takes the default
    char c = lower(*p);
    for (int b : box.buttons)
      if (lower(answer_label(b)[0]) == c) return b;
  }
}

void pump() {}

const Backend kConsole = {"console", false, screen, create,  destroy, show,    raise, set_title,
                          move,      present, message_box, pump, nullptr, nullptr};

}  // namespace

const Backend *console_backend() { return &kConsole; }

}  // namespace zwin
