#include "console/terminal_backend.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <ncursesw/curses.h>
#include <ncursesw/term.h>

#include "keys/cp866.h"
#include "keys/key_codes.h"
#include "keys/signal_safe.h"

namespace setkohod {

namespace {

constexpr auto kUnsupported = "СЕТКОХОД: этот терминал не поддерживается (проверьте TERM).\n";

// How long the rest of an escape sequence may take before a lone Esc is the Esc key.
constexpr uint64_t kEscDelayMs = 25;
// A paste whose end mark has not come after this long without a byte never will: a
// terminal sends a paste at once.
constexpr uint64_t kPasteStallMs = 1000;

// The DECSCUSR shape of the DOS console's cursor: a blinking underline.
constexpr int kUnderlineCursor = 3;

// What the signal handlers need to give the terminal back without curses.
struct RestoreData {
  struct termios saved;
  bool haveSaved = false;
  char sequence[512] = {};
  size_t sequenceLength = 0;
};
RestoreData gRestore;
volatile sig_atomic_t gActive = 0;
volatile sig_atomic_t gInOutput = 0;
volatile sig_atomic_t gPendingSignal = 0;
volatile sig_atomic_t gFrameTimedOut = 0;
volatile sig_atomic_t gInterrupt = 0;
int gResizePipe[2] = {-1, -1};  // SIGWINCH wakes the key wait through it
int gWatchPipe[2] = {-1, -1};   // an ending signal that waits for a frame wakes the watch
pthread_t gMainThread;
ColourMode gColours = ColourMode::kMonochrome;

// Once an ending signal waits for a frame, the frame gets this long: a terminal that
// stopped reading (a stopped emulator, a dead ssh link) must not hold the end, and the
// recovery file, for ever.
constexpr int kFrameGraceMs = 1000;
// How long the restore sequence may take to reach a terminal that does not read.
constexpr int kRestoreWithinMs = 500;
// The crash handlers' own stack, so that a stack overflow still reaches them.
alignas(16) char gCrashStack[64 * 1024];

// What the program wants done on an abnormal end; see SetAbnormalExitHook.
AbnormalExitHook volatile gAbnormalExitHook = nullptr;

void RunAbnormalExitHook() {
  AbnormalExitHook hook = gAbnormalExitHook;
  gAbnormalExitHook = nullptr;
  if (hook != nullptr) hook();
}

// The one restore routine: async-signal-safe, so every way out can use it.
void RestoreTerminalRaw() {
  if (!gActive) return;
  gActive = 0;
  if (gRestore.sequenceLength > 0)
    WriteWithin(STDOUT_FILENO, gRestore.sequence, gRestore.sequenceLength, kRestoreWithinMs);
  if (gRestore.haveSaved) tcsetattr(STDIN_FILENO, TCSANOW, &gRestore.saved);
}

void RestoreTerminal() {
  if (!gActive) return;
  endwin();
  RestoreTerminalRaw();
}

// No signal may cut the end short: a second one (TERM then HUP, as a session's end
// sends them) would stop the recovery file half written.
void BlockAllSignals() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
}

// The one way the program ends on a signal or a lost terminal: the terminal given
// back, then the status of a program that signal ended.
[[noreturn]] void TerminateNow(int sig) {
  BlockAllSignals();
  RestoreTerminalRaw();
  RunAbnormalExitHook();
  _exit(128 + sig);
}

void OnTerminate(int sig) {
  if (gInOutput && !gFrameTimedOut) {  // curses is writing: let it finish the frame first
    if (!gPendingSignal) {
      gPendingSignal = sig;
      char byte = 1;
      ssize_t ignored = write(gWatchPipe[1], &byte, 1);
      (void)ignored;
    }
    return;
  }
  TerminateNow(gPendingSignal ? gPendingSignal : sig);
}

// Wakes once an ending signal waits for a frame; if the frame has not ended within its
// grace, the main thread is signalled again, and that time its handler ends the
// program from inside the blocked write.
void* WatchFrames(void*) {
  char byte;
  while (read(gWatchPipe[0], &byte, 1) < 0 && errno == EINTR) {
  }
  struct timespec grace {
    kFrameGraceMs / 1000, (kFrameGraceMs % 1000) * 1000000L
  };
  while (nanosleep(&grace, &grace) != 0 && errno == EINTR) {
  }
  gFrameTimedOut = 1;
  pthread_kill(gMainThread, gPendingSignal);
  return nullptr;
}

void StartFrameWatch() {
  if (pipe2(gWatchPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  fcntl(gWatchPipe[0], F_SETFL, 0);  // the watch sleeps in read; the handler never waits
  gMainThread = pthread_self();
  // The watch takes no signal: they all go to the main thread, as before.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 64 * 1024);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t watch;
  if (pthread_create(&watch, &attr, WatchFrames, nullptr) != 0) {
    close(gWatchPipe[0]);
    close(gWatchPipe[1]);
    gWatchPipe[0] = gWatchPipe[1] = -1;
  }
  pthread_attr_destroy(&attr);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void OnInterrupt(int) { gInterrupt = 1; }

// A fault of the program's own: the terminal back and the grid saved, then the fault
// shows as it is.
void OnCrash(int sig) {
  RestoreTerminalRaw();
  RunAbnormalExitHook();
  signal(sig, SIG_DFL);
  raise(sig);
}

void OnResize(int) {
  int saved = errno;
  char byte = 1;
  ssize_t ignored = write(gResizePipe[1], &byte, 1);
  (void)ignored;
  errno = saved;
}

const char* Cap(const char* name) {
  char* cap = tigetstr(const_cast<char*>(name));
  if (cap == nullptr || cap == reinterpret_cast<char*>(-1)) return nullptr;
  return cap;
}

void AppendRestore(const char* bytes) {
  if (bytes == nullptr) return;
  size_t n = std::strlen(bytes);
  if (gRestore.sequenceLength + n >= sizeof(gRestore.sequence)) return;
  std::memcpy(gRestore.sequence + gRestore.sequenceLength, bytes, n);
  gRestore.sequenceLength += n;
}

// Signals whose default action ends a program on a fault of its own: re-raised once
// the terminal is back, so that the fault shows as it is.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
// Every other signal whose default action ends a program (SIGKILL and SIGSTOP cannot
// be caught; SIGINT is Ctrl-Break); the real-time signals come on top.
constexpr int kEndingSignals[] = {SIGHUP,    SIGQUIT, SIGTERM, SIGUSR1,   SIGUSR2, SIGPIPE, SIGALRM,
                                  SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR};

void CatchEnding(int sig, struct sigaction& sa) {
  // One the program was started with ignored (nohup, say) stays ignored.
  struct sigaction old {};
  if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
  sigaction(sig, &sa, nullptr);
}

void InstallHandlers() {
  stack_t crashStack{};
  crashStack.ss_sp = gCrashStack;
  crashStack.ss_size = sizeof gCrashStack;
  sigaltstack(&crashStack, nullptr);
  struct sigaction sa {};
  // While one handler runs, no other signal comes in between.
  sigfillset(&sa.sa_mask);
  sa.sa_handler = OnTerminate;
  for (int sig : kEndingSignals) CatchEnding(sig, sa);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) CatchEnding(sig, sa);
  sa.sa_handler = OnInterrupt;
  sigaction(SIGINT, &sa, nullptr);
  sa.sa_handler = OnCrash;
  sa.sa_flags = SA_ONSTACK;
  for (int sig : kCrashSignals) sigaction(sig, &sa, nullptr);
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = OnResize;
  sa.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &sa, nullptr);
}

bool TerminalSize(int& cols, int& rows) {
  struct winsize ws {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    cols = ws.ws_col;
    rows = ws.ws_row;
    return true;
  }
  cols = rows = 0;
  return false;
}

attr_t AttrsOf(const CellLook& look) {
  attr_t a = A_NORMAL;
  if (look.bold) a |= A_BOLD;
  if (look.reverse) a |= A_REVERSE;
  return a;
}

void InitColours() {
  if (gColours == ColourMode::kMonochrome || !has_colors()) return;
  start_color();
  // Every cell gets a pair of its own making: pair 0 is the terminal's default
  // colours, which on a light theme are not light grey on black.
  for (int fg = 0; fg < 16; ++fg)
    for (int bg = 0; bg < 8; ++bg) {
      CellLook look = LookOf(gColours, static_cast<uint8_t>(fg | bg << 4));
      if (look.pair > 0 && look.pair < COLOR_PAIRS)
        init_extended_pair(look.pair, TerminalColour(gColours, fg), TerminalColour(gColours, bg));
    }
}

// The keys the terminal's description names, for terminals whose sequences differ
// from the common ones.
void AddDescribedKeys(KeyDecoder& decoder) {
  for (const DescribedKey& key : DescribedKeys())
    if (const char* seq = Cap(key.cap)) decoder.AddSequence(seq, key.codes);
}

[[noreturn]] void Refuse(const char* message) {
  std::fputs(message, stderr);
  std::exit(1);
}

// The description of terminal name stands while read runs, then the one before is put
// back; false for a terminal without a description.
template <typename Read>
bool WithDescription(const char* name, Read read) {
  int err = 0;
  TERMINAL* saved = cur_term;
  if (setupterm(const_cast<char*>(name), STDOUT_FILENO, &err) != OK || err != 1) {
    set_curterm(saved);
    return false;
  }
  read();
  TERMINAL* described = set_curterm(saved);
  del_curterm(described);
  return true;
}

}  // namespace

void SetAbnormalExitHook(AbnormalExitHook hook) { gAbnormalExitHook = hook; }

TerminalCaps ReadTerminalCaps(const char* name) {
  TerminalCaps caps;
  caps.known = WithDescription(name, [&] {
    caps.addressesCursor = Cap("cup") != nullptr;
    caps.clearsScreen = Cap("clear") != nullptr;
    caps.colours = std::max(tigetnum(const_cast<char*>("colors")), 0);
    caps.pairs = std::max(tigetnum(const_cast<char*>("pairs")), 0);
    caps.directColour =
        tigetflag(const_cast<char*>("RGB")) > 0 || tigetnum(const_cast<char*>("RGB")) > 0 || Cap("RGB") != nullptr;
    caps.cursorShape = Cap("Ss") != nullptr && Cap("Se") != nullptr;
  });
  return caps;
}

std::vector<std::string> ReadKeySequences(const char* name) {
  std::vector<std::string> sequences;
  WithDescription(name, [&] {
    for (const DescribedKey& key : DescribedKeys()) {
      const char* seq = Cap(key.cap);
      sequences.emplace_back(seq != nullptr ? seq : "");
    }
  });
  return sequences;
}

TerminalBackend::TerminalBackend(TerminalOptions options) {
  std::setlocale(LC_ALL, "");
  // The screen shows Cyrillic and box drawing through UTF-8 whatever the locale says.
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");

  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) Refuse("СЕТКОХОД работает только в терминале.\n");
  // Nothing goes to the terminal before its description says it can show the screen.
  plan_ = PlanTerminal(ReadTerminalCaps(nullptr), options.colours);
  if (plan_.refuse) Refuse(kUnsupported);
  gColours = plan_.colours;

  if (tcgetattr(STDIN_FILENO, &gRestore.saved) == 0) gRestore.haveSaved = true;
  int cols = 0, rows = 0;
  bool resized = TerminalSize(cols, rows) && (cols < Screen::kWidth || rows < Screen::kHeight);
  if (resized) {
    // Ask the terminal to become 80 x 50; those that cannot simply ignore it.
    std::fputs("\033[8;50;80t", stdout);
    std::fflush(stdout);
  }

  // The size is the terminal's own, never LINES and COLUMNS from the environment.
  use_env(FALSE);
  use_tioctl(TRUE);
  if (newterm(nullptr, stdout, stdin) == nullptr) {
    if (resized) std::fprintf(stdout, "\033[8;%d;%dt", rows, cols);
    Refuse(kUnsupported);
  }
  AppendRestore(Cap("sgr0"));
  AppendRestore(Cap("rmkx"));
  AppendRestore(Cap("cnorm"));
  if (plan_.underlineCursor) AppendRestore(Cap("Se"));
  AppendRestore(Cap("rmcup"));
  if (resized) {
    char back[32];
    std::snprintf(back, sizeof back, "\033[8;%d;%dt", rows, cols);
    AppendRestore(back);
  }
  if (pipe2(gResizePipe, O_CLOEXEC | O_NONBLOCK) != 0) gResizePipe[0] = gResizePipe[1] = -1;
  gActive = 1;
  std::atexit(RestoreTerminal);
  StartFrameWatch();
  InstallHandlers();

  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);  // application mode for the cursor keys and the keypad
  intrflush(stdscr, FALSE);
  typeahead(-1);  // keys are read here, not by curses: frames are always drawn whole
  curs_set(1);
  if (plan_.underlineCursor) {
    // Straight to the terminal: curses knows nothing of the shape and would hold it back.
    std::fputs(tiparm(Cap("Ss"), kUnderlineCursor), stdout);
    std::fflush(stdout);
  }
  InitColours();
  AddDescribedKeys(decoder_);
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
      CellLook look = LookOf(gColours, cell.attr);
      int pair = look.pair < COLOR_PAIRS ? look.pair : 0;
      cchar_t cc;
      setcchar(&cc, text, AttrsOf(look), 0, &pair);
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

void TerminalBackend::FollowResize() {
  char drain[64];
  if (gResizePipe[0] < 0 || read(gResizePipe[0], drain, sizeof drain) <= 0) return;
  while (read(gResizePipe[0], drain, sizeof drain) > 0) {
  }
  int cols = 0, rows = 0;
  if (!TerminalSize(cols, rows)) return;
  gInOutput = 1;
  resize_term(rows, cols);
  shownValid_ = false;
  clearok(curscr, TRUE);
  Repaint();
  gInOutput = 0;
  if (gPendingSignal) OnTerminate(gPendingSignal);
}

bool TerminalBackend::ReadInput() {
  for (;;) {
    struct pollfd pfd {
      STDIN_FILENO, POLLIN, 0
    };
    if (poll(&pfd, 1, 0) <= 0) return true;
    if (!(pfd.revents & POLLIN) && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL))) TerminateNow(SIGHUP);
    char bytes[4096];
    ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) TerminateNow(SIGHUP);  // the terminal went away
    lastInputMs_ = NowMs();
    bool ctrlBreak = false;
    decoder_.Feed(std::string_view(bytes, static_cast<size_t>(n)), held_, ctrlBreak);
    if (ctrlBreak) return false;
  }
}

PollResult TerminalBackend::Poll(KeyQueue& keys, int timeoutMs) {
  uint64_t deadline = timeoutMs > 0 ? NowMs() + static_cast<uint64_t>(timeoutMs) : 0;
  for (;;) {
    FollowResize();
    if (!ReadInput()) {
      held_.clear();
      return {.ctrlBreak = true};
    }
    if (gInterrupt) {
      gInterrupt = 0;
      return {.ctrlBreak = true};
    }
    uint64_t now = NowMs();
    if (decoder_.Pending() && now - lastInputMs_ >= kEscDelayMs) decoder_.Flush(held_);
    if (decoder_.Pasting() && now - lastInputMs_ >= kPasteStallMs) decoder_.EndUnfinishedPaste(held_);
    // Keys wait while the size notice is up: nothing acts on a screen no one sees.
    bool got = false;
    if (LargeEnough() && !held_.empty()) {
      keys.insert(keys.end(), held_.begin(), held_.end());
      held_.clear();
      got = true;
    }
    if (got || timeoutMs == 0) return {};
    int wait = -1;
    if (timeoutMs > 0) {
      if (now >= deadline) return {};
      wait = static_cast<int>(deadline - now);
    }
    auto WakeAfter = [&](uint64_t delay) {
      int rest = static_cast<int>(lastInputMs_ + delay > now ? lastInputMs_ + delay - now : 0);
      if (wait < 0 || rest < wait) wait = rest;
    };
    if (decoder_.Pending()) WakeAfter(kEscDelayMs);
    if (decoder_.Pasting()) WakeAfter(kPasteStallMs);
    struct pollfd pfds[2] = {{STDIN_FILENO, POLLIN, 0}, {gResizePipe[0], POLLIN, 0}};
    int ready = poll(pfds, gResizePipe[0] >= 0 ? 2 : 1, wait);
    if (ready > 0 && !(pfds[0].revents & POLLIN) && (pfds[0].revents & (POLLHUP | POLLERR | POLLNVAL)))
      TerminateNow(SIGHUP);  // the terminal went away
  }
}

uint64_t TerminalBackend::NowMs() { return MonotonicMs(); }

void TerminalBackend::EditorKeys(bool on) {
  if (on == editorKeys_) return;
  editorKeys_ = on;
  decoder_.SetEditorKeys(on);
  // Reports left from the last time are of a screen that is gone, their codes read by
  // someone else (a run, a line): the next report's code finds its own event.
  if (on) decoder_.ForgetMice();
  // Bracketed paste: the terminal marks a pasted text's start and end. Only the
  // debugging mode's editor asks for it, so the terminal is told to stop on every way
  // out once it was asked.
  // The mouse likewise: button presses, drags and the wheel as SGR reports, which
  // terminals that lack them never send (nothing is lost without them).
  if (on && !pasteRestored_) {
    AppendRestore("\033[?2004l\033[?1006l\033[?1002l");
    pasteRestored_ = true;
  }
  gInOutput = 1;
  std::fputs(on ? "\033[?2004h\033[?1002h\033[?1006h" : "\033[?2004l\033[?1006l\033[?1002l", stdout);
  std::fflush(stdout);
  gInOutput = 0;
  if (gPendingSignal) OnTerminate(gPendingSignal);
}

void TerminalBackend::Exit(int code) {
  if (code != 0) BlockAllSignals();  // Ctrl-C: its recovery file is not cut short either
  RestoreTerminal();
  if (code != 0) RunAbnormalExitHook();
  std::exit(code);
}

}  // namespace setkohod
