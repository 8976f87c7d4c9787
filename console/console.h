#pragma once
// The console operations the program draws and reads keys with. All drawing goes to
// the Screen in memory; the backend gets whole frames before every wait and, while a
// program runs without waiting, a few dozen times a second.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/backend.h"
#include "console/key.h"
#include "console/screen.h"

namespace setkohod {

struct ConsoleTiming {
  int checksPerPoll = 4096;  // a run's steps between looks for keys (its host's PollEvery)
  int pollMs = 5;            // how often the host's input is read while nothing waits
  int frameMs = 30;          // how often a frame is shown while nothing waits
};

// For tests: every key check reads the backend and shows a frame.
inline constexpr ConsoleTiming kEveryCheck{1, 0, 0};

// Lines of input are at most this many bytes.
inline constexpr int kLineMax = 126;

struct Console {
  explicit Console(Backend& b, ConsoleTiming t = {}) : backend(b), timing(t) {}

  Screen screen;
  Backend& backend;
  KeyQueue keys;
  ConsoleTiming timing;
  uint64_t lastPoll = 0;
  uint64_t lastFrame = 0;
  // Line input keeps its bytes between lines: Ctrl-D and Ctrl-F bring them back.
  uint8_t lineBuffer[kLineMax] = {};
  int lineStored = 0;
  // Drawing that a run holds back until it is seen (its output line): drawn by
  // ConsoleDrawPending before every frame and before anything else draws there.
  void (*drawPending)(void* owner) = nullptr;
  void* pendingOwner = nullptr;
};

inline void ConsoleDrawPending(Console& c) {
  if (c.drawPending) c.drawPending(c.pendingOwner);
}

void ConsoleSetMode(Console& c);
inline void ConsoleClear(Console& c) { ScreenClear(c.screen); }
inline void ConsoleGoto(Console& c, int x, int y) { ScreenGoto(c.screen, x, y); }
inline void ConsoleSetForeground(Console& c, int k) { ScreenSetForeground(c.screen, k); }
inline void ConsoleSetBackground(Console& c, int k) { ScreenSetBackground(c.screen, k); }
inline void ConsolePutChar(Console& c, uint8_t b) { ScreenPutChar(c.screen, b); }
inline void ConsolePutText(Console& c, std::string_view s) {
  for (char ch : s) ScreenPutChar(c.screen, static_cast<uint8_t>(ch));
}
inline void ConsoleNewLine(Console& c) {
  ScreenPutChar(c.screen, 13);
  ScreenPutChar(c.screen, 10);
}

// Sends the screen to the host now, what is held back drawn first.
void ConsolePresent(Console& c);
// A running program's look for keys, every so many steps (the run's host says how
// many): looks at the clock, shows a frame when one is due and reads the host's input
// when it is due. True if a key code waits (a pending scan code included); consumes
// none. Between looks, whether one waits is c.keys.empty(), a memory read.
bool ConsolePoll(Console& c);
// Whether ConsolePoll, called now, shows a frame: what only a frame shows need be drawn
// no sooner.
inline bool ConsoleFrameDue(Console& c) {
  return c.backend.NowMs() - c.lastFrame >= static_cast<uint64_t>(c.timing.frameMs);
}
// Whether ConsolePoll, called now, would do nothing: show no frame, read no input and
// find no key waiting.
inline bool ConsoleLookIdle(Console& c) {
  if (!c.keys.empty()) return false;
  uint64_t now = c.backend.NowMs();
  return now - c.lastFrame < static_cast<uint64_t>(c.timing.frameMs) &&
         now - c.lastPoll < static_cast<uint64_t>(c.timing.pollMs);
}

// Waits for a key and gives its code; an extended key gives 0 and then its scan code.
uint8_t ConsoleReadKey(Console& c);
// Waits for a key and gives it whole. Backends deliver an extended key's scan code in
// the same look as its 0, so a 0 with a byte behind it is one key. A 0 with nothing
// behind it, which only a test's script sends, is a key of its own: waiting for a scan
// code there would read the next key as one. So every byte is read as ConsoleReadKey
// reads it, with no look at the host in between.
Key ConsoleReadWholeKey(Console& c);
// A key of the host's own that is no key press (a paste, a mouse report, as the
// debugging mode's editor gets them): true, and what came with it taken and dropped.
bool ConsoleDropHostKey(Console& c, Key key);
// Drops every key typed so far: those waiting and those the host holds. Ctrl-C among
// them still ends the program.
void ConsoleDropKeys(Console& c);
// Waits ms milliseconds; keys typed meanwhile stay waiting.
void ConsoleDelay(Console& c, uint16_t ms);

// Echoed line input: the line without its Enter.
std::string ConsoleReadLine(Console& c);
// Line input in a field of width columns from the cursor, for a place the echo must
// not leave: the field shows the end of the line (the line still takes up to kLineMax
// bytes), Enter ends it without moving on. No value when Esc is pressed on an empty line.
std::optional<std::string> ConsoleReadField(Console& c, int width);
// What a field's reader does with a key: edits the line with it, drops it, or stops.
enum class FieldKey : uint8_t { Edit, Drop, Leave };
using FieldFilter = FieldKey (*)(Key key);
// The same, every key first shown to filter: a key it leaves on ends the input with no
// value and is given in *left.
std::optional<std::string> ConsoleReadField(Console& c, int width, FieldFilter filter, Key* left);
// A number typed on a line; no value when the first word is no number.
std::optional<int32_t> ConsoleReadInteger(Console& c);
// The longest word ConsoleReadInteger reads a number from; a longer one is read from
// its first kIntegerWordMax bytes.
inline constexpr std::size_t kIntegerWordMax = 32;
// The number rules of ConsoleReadInteger on one word.
std::optional<int32_t> ParseIntegerWord(std::string_view word);
// ConsoleReadInteger's reading of a whole line: nullopt with blank = true when it holds
// nothing but spaces and control bytes.
std::optional<int32_t> ParseIntegerLine(std::string_view line, bool& blank);

}  // namespace setkohod
