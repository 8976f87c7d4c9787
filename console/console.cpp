/*
 * Joins the program, which draws into the Screen in memory, to the backend, which shows frames and
 * fills the key queue. Host input comes in through one local Poll, so Ctrl-C ends the program from
 * any look or wait. Blocking calls present a frame first, while a running program depends on
 * ConsolePoll to show frames and read keys as their intervals pass.
 */
#include "console/console.h"

#include <cstdlib>

#include "keys/key_codes.h"

namespace setkohod {

namespace {

// Ctrl-Break: waiting keys are dropped, "^C" and a line end written, and the program ends.
[[noreturn]] void CtrlBreak(Console& c) {
  c.keys.clear();
  ConsolePutText(c, "^C");
  ConsoleNewLine(c);
  ConsolePresent(c);
  c.backend.Exit(255);
  std::abort();  // Exit does not come back
}

void Poll(Console& c, int timeoutMs) {
  if (c.backend.Poll(c.keys, timeoutMs).ctrlBreak) CtrlBreak(c);
}

}  // namespace

void ConsoleSetMode(Console& c) {
  c.screen.textAttr = 7;
  ScreenClear(c.screen);
}

void ConsolePresent(Console& c) {
  ConsoleDrawPending(c);
  c.backend.Present(c.screen);
  c.lastFrame = c.backend.NowMs();
}

bool ConsolePoll(Console& c) {
  uint64_t now = c.backend.NowMs();
  if (now - c.lastFrame >= static_cast<uint64_t>(c.timing.frameMs)) {
    ConsoleDrawPending(c);
    c.backend.Present(c.screen);
    c.lastFrame = now;
  }
  if (now - c.lastPoll >= static_cast<uint64_t>(c.timing.pollMs)) {
    c.lastPoll = now;
    Poll(c, 0);
  }
  return !c.keys.empty();
}

uint8_t ConsoleReadKey(Console& c) {
  if (c.keys.empty()) {
    // Keys that came in since the last look are taken before waiting.
    Poll(c, 0);
    // A wait may end with no key queued, so the queue is checked again.
    while (c.keys.empty()) {
      ConsolePresent(c);
      Poll(c, -1);
    }
  }
  uint8_t code = c.keys.front();
  c.keys.pop_front();
  return code;
}

Key ConsoleReadWholeKey(Console& c) {
  uint8_t code = ConsoleReadKey(c);
  if (code != kExtendedKey || c.keys.empty()) return Key::Char(code);
  return Key::Scan(ConsoleReadKey(c));
}

bool ConsoleDropHostKey(Console& c, Key key) {
  if (!key.extended) return false;
  switch (key.code) {
    case kScanPaste: c.backend.TakePaste(); return true;
    case kScanMouse: c.backend.TakeMouse(); return true;
    case kScanPasteTooLong:
    case kScanPasteUnfinished: return true;
    default: return false;
  }
}

void ConsoleDropKeys(Console& c) {
  Poll(c, 0);
  c.keys.clear();
}

void ConsoleDelay(Console& c, uint16_t ms) {
  if (ms == 0) return;
  ConsolePresent(c);
  uint64_t deadline = c.backend.NowMs() + ms;
  // A key may end a wait early: with ms 100 and a key after 40, the next Poll gets 60.
  for (uint64_t now = c.backend.NowMs(); now < deadline; now = c.backend.NowMs())
    Poll(c, static_cast<int>(deadline - now));
  // The loop leaves the clock at or past deadline, so lastPoll is not ahead of it, where
  // ConsolePoll's unsigned subtraction would wrap.
  c.lastPoll = deadline;
}

}  // namespace setkohod
