#include "console/terminal_backend.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <ncursesw/curses.h>
#include <ncursesw/term.h>

#include "console/cp866.h"

namespace setkohod {

namespace {

// Curses keys as the scan codes of the PC keyboard, one row a key.
struct KeyRow {
  int cursesKey;
  uint8_t scanCode;
};
constexpr KeyRow kKeyTable[] = {
    {KEY_UP, 72},     {KEY_DOWN, 80},   {KEY_LEFT, 75},   {KEY_RIGHT, 77},
    {KEY_HOME, 71},   {KEY_END, 79},    {KEY_PPAGE, 73},  {KEY_NPAGE, 81},
    {KEY_IC, 82},     {KEY_DC, 83},     {KEY_BTAB, 15},   {KEY_F(1), 59},
    {KEY_F(2), 60},   {KEY_F(3), 61},   {KEY_F(4), 62},   {KEY_F(5), 63},
    {KEY_F(6), 64},   {KEY_F(7), 65},   {KEY_F(8), 66},   {KEY_F(9), 67},
    {KEY_F(10), 68},  {KEY_F(11), 133}, {KEY_F(12), 134}, {KEY_B2, 76},
    {KEY_A1, 71},     {KEY_A3, 73},     {KEY_C1, 79},     {KEY_C3, 81},
};

// DOS colours 0-7 are blue-green-red ordered; curses ones red-green-blue.
constexpr int kDosToCurses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN, COLOR_CYAN,
                                 COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// What the signal handlers need to give the terminal back without curses.
struct RestoreData {
  struct termios saved;
  bool haveSaved = false;
  char sequence[256] = {};
  size_t sequenceLength = 0;
};
RestoreData gRestore;
volatile sig_atomic_t gActive = 0;
volatile sig_atomic_t gInOutput = 0;
volatile sig_atomic_t gPendingSignal = 0;
volatile sig_atomic_t gInterrupt = 0;
bool gSixteenColors = false;

// The one restore routine: async-signal-safe, so every way out can use it.
void RestoreTerminalRaw() {
  if (!gActive) return;
  gActive = 0;
  if (gRestore.sequenceLength > 0) {
    ssize_t ignored = write(STDOUT_FILENO, gRestore.sequence, gRestore.sequenceLength);
    (void)ignored;
  }
  if (gRestore.haveSaved) tcsetattr(STDIN_FILENO, TCSANOW, &gRestore.saved);
}

void RestoreTerminal() {
  if (!gActive) return;
  endwin();
  RestoreTerminalRaw();
}

void OnTerminate(int sig) {
  if (gInOutput) {  // curses is writing: let it finish the frame first
    gPendingSignal = sig;
    return;
  }
  RestoreTerminalRaw();
  _exit(128 + sig);
}

void OnInterrupt(int) { gInterrupt = 1; }

void OnCrash(int sig) {
  RestoreTerminalRaw();
  signal(sig, SIG_DFL);
  raise(sig);
}

void AppendCap(const char* name) {
  char* cap = tigetstr(const_cast<char*>(name));
  if (cap == nullptr || cap == reinterpret_cast<char*>(-1)) return;
  size_t n = std::strlen(cap);
  if (gRestore.sequenceLength + n >= sizeof(gRestore.sequence)) return;
  std::memcpy(gRestore.sequence + gRestore.sequenceLength, cap, n);
  gRestore.sequenceLength += n;
}

void InstallHandlers() {
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = OnTerminate;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  sigaction(SIGQUIT, &sa, nullptr);
  sa.sa_handler = OnInterrupt;
  sigaction(SIGINT, &sa, nullptr);
  sa.sa_handler = OnCrash;
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(sig, &sa, nullptr);
}

void TerminalSize(int& cols, int& rows) {
  struct winsize ws {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) {
    cols = ws.ws_col;
    rows = ws.ws_row;
  } else {
    cols = rows = 0;
  }
}

// Every cell gets a pair of its own making: pair 0 is the terminal's default colours,
// which on a light theme are not light grey on black.
short PairFor(int fg, int bg) {
  int pair = (gSixteenColors ? fg : (fg & 7)) * 8 + bg + 1;
  return static_cast<short>(pair < COLOR_PAIRS ? pair : 0);
}

attr_t AttrFor(uint8_t attr) {
  int fg = attr & 0x0F;
  int bg = (attr >> 4) & 0x07;
  attr_t a = COLOR_PAIR(PairFor(fg, bg));
  if (!gSixteenColors && fg >= 8) a |= A_BOLD;
  return a;
}

uint64_t MonotonicMs() {
  struct timespec ts {};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

}  // namespace

TranslatedKey TranslateCursesInput(bool isKeyCode, uint32_t value) {
  TranslatedKey out;
  if (isKeyCode) {
    if (value == KEY_BACKSPACE) {
      out.codes = {8};
    } else if (value == KEY_ENTER) {
      out.codes = {13};
    } else {
      for (const KeyRow& row : kKeyTable)
        if (static_cast<uint32_t>(row.cursesKey) == value) out.codes = {0, row.scanCode};
    }
    return out;
  }
  switch (value) {
    case 3: out.ctrlBreak = true; return out;
    case 127: out.codes = {8}; return out;  // what most terminals send for Backspace
    case '\n': out.codes = {13}; return out;
    default: break;
  }
  if (auto b = UnicodeToCp866(static_cast<char32_t>(value))) out.codes = {*b};
  return out;
}

int DosToCursesColor(int dosColor) {
  int base = kDosToCurses[dosColor & 7];
  return (dosColor & 8) ? base + 8 : base;
}

TerminalBackend::TerminalBackend() {
  std::setlocale(LC_ALL, "");
  // The screen shows Cyrillic and box drawing through UTF-8 whatever the locale says.
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");

  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fputs("СЕТКОХОД работает только в терминале.\n", stderr);
    std::exit(1);
  }
  int cols = 0, rows = 0;
  TerminalSize(cols, rows);
  if (cols < Screen::kWidth || rows < Screen::kHeight) {
    // Ask the terminal to become 80 x 50; those that cannot simply ignore it.
    std::fputs("\033[8;50;80t", stdout);
    std::fflush(stdout);
  }
  if (tcgetattr(STDIN_FILENO, &gRestore.saved) == 0) gRestore.haveSaved = true;

  if (newterm(nullptr, stdout, stdin) == nullptr) {
    std::fputs("СЕТКОХОД: этот терминал не поддерживается (проверьте TERM).\n", stderr);
    std::exit(1);
  }
  AppendCap("sgr0");
  AppendCap("rmkx");
  AppendCap("cnorm");
  AppendCap("rmcup");
  gActive = 1;
  std::atexit(RestoreTerminal);
  InstallHandlers();

  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  set_escdelay(25);
  curs_set(1);
  if (has_colors()) {
    start_color();
    gSixteenColors = COLORS >= 16 && COLOR_PAIRS > 128;
    int fgCount = gSixteenColors ? 16 : 8;
    for (int fg = 0; fg < fgCount; ++fg)
      for (int bg = 0; bg < 8; ++bg) {
        short pair = PairFor(fg, bg);
        if (pair != 0 && pair < COLOR_PAIRS)
          init_pair(pair, static_cast<short>(gSixteenColors ? DosToCursesColor(fg) : kDosToCurses[fg]),
                    static_cast<short>(kDosToCurses[bg]));
      }
  }
  clear();
}

TerminalBackend::~TerminalBackend() { RestoreTerminal(); }

bool TerminalBackend::LargeEnough() const { return COLS >= Screen::kWidth && LINES >= Screen::kHeight; }

void TerminalBackend::ShowSizeNotice() {
  erase();
  attrset(COLOR_PAIR(0));
  char size[96];
  std::snprintf(size, sizeof size, "Нужно %d × %d, сейчас %d × %d.", Screen::kWidth, Screen::kHeight, COLS, LINES);
  mvaddstr(0, 0, "Окно терминала мало для СЕТКОХОДа.");
  mvaddstr(1, 0, size);
  mvaddstr(2, 0, "Увеличьте окно.");
  move(0, 0);
  refresh();
  shownValid_ = false;
}

void TerminalBackend::Repaint() {
  if (!LargeEnough()) {
    ShowSizeNotice();
    return;
  }
  if (!shownValid_) erase();
  for (int y = 1; y <= Screen::kHeight; ++y)
    for (int x = 1; x <= Screen::kWidth; ++x) {
      const ScreenCell& cell = current_.At(x, y);
      if (shownValid_ && cell == shown_.At(x, y)) continue;
      wchar_t text[2] = {static_cast<wchar_t>(kCp866ToUnicode[cell.ch]), 0};
      cchar_t cc;
      attr_t attr = AttrFor(cell.attr);
      setcchar(&cc, text, attr & ~A_COLOR, static_cast<short>(PAIR_NUMBER(attr)), nullptr);
      mvadd_wch(y - 1, x - 1, &cc);
    }
  shown_ = current_;
  shownValid_ = true;
  move(current_.cursorY - 1, current_.cursorX - 1);
  refresh();
}

void TerminalBackend::Present(const Screen& screen) {
  gInOutput = 1;
  current_ = screen;
  if (screen.bells != bells_) {
    bells_ = screen.bells;
    beep();
  }
  Repaint();
  gInOutput = 0;
  if (gPendingSignal) OnTerminate(gPendingSignal);
}

PollResult TerminalBackend::Poll(KeyQueue& keys, int timeoutMs) {
  uint64_t deadline = timeoutMs > 0 ? NowMs() + static_cast<uint64_t>(timeoutMs) : 0;
  for (;;) {
    bool got = false;
    wint_t ch = 0;
    int status;
    while ((status = get_wch(&ch)) != ERR) {
      if (status == KEY_CODE_YES && ch == KEY_RESIZE) {
        gInOutput = 1;
        shownValid_ = false;
        clearok(curscr, TRUE);
        Repaint();
        gInOutput = 0;
        if (gPendingSignal) OnTerminate(gPendingSignal);
        continue;
      }
      TranslatedKey key = TranslateCursesInput(status == KEY_CODE_YES, static_cast<uint32_t>(ch));
      if (key.ctrlBreak) return {.ctrlBreak = true};
      for (uint8_t code : key.codes) keys.push_back(code);
      got = got || !key.codes.empty();
    }
    if (gInterrupt) {
      gInterrupt = 0;
      return {.ctrlBreak = true};
    }
    if (got || timeoutMs == 0) return {};
    int wait = -1;
    if (timeoutMs > 0) {
      uint64_t now = NowMs();
      if (now >= deadline) return {};
      wait = static_cast<int>(deadline - now);
    }
    struct pollfd pfd {STDIN_FILENO, POLLIN, 0};
    int ready = poll(&pfd, 1, wait);
    if (ready > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL))) {
      // The terminal went away (what input it still had was read above).
      RestoreTerminal();
      _exit(128 + SIGHUP);
    }
  }
}

uint64_t TerminalBackend::NowMs() { return MonotonicMs(); }

void TerminalBackend::Exit(int code) {
  RestoreTerminal();
  std::exit(code);
}

}  // namespace setkohod
