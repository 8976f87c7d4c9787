#pragma once
// The run loop's host in the full-screen program: drawing goes to the screen in
// memory, keys come from the console.
#include <cstddef>
#include <cstring>
#include <optional>
#include <string_view>

#include "console/console.h"
#include "interpreter/run.h"
#include "ui/app.h"
#include "ui/display.h"

namespace setkohod {

class ScreenHost {
 public:
  static constexpr bool kInteractive = true;
  explicit ScreenHost(App& a) : app(a), screen_(a.con.screen), field_(a.m.Playfield.data()), keys_(a.con.keys) {
    Sync();
  }

  bool KeyWaiting() { return !keys_.empty(); }
  bool PollKeys() { return ConsolePollSlow(app.con); }
  // A little less each time, by a varying amount: frames are shown at these looks, and
  // a fixed spacing would show a program that repeats itself always at the same point.
  int PollEvery() {
    int every = app.con.timing.checksPerPoll;
    if (every < 1024) return every;
    jitter_ = (jitter_ * 5 + 1) & 511;
    return every - jitter_;
  }
  uint8_t ReadKey() { return app.LastKey = ConsoleReadKey(app.con); }
  void Delay(uint16_t ms) { ConsoleDelay(app.con, ms); }
  void DrawField() {
    setkohod::DrawField(app);
    Sync();
  }
  void DrawCell(int x, int y) { Draw(x, y, plainAttr_); }
  // DrawCell and DrawCursorCell (display.h) of grid cell i holding b, for the run loop to keep in
  // registers. They draw the cell only: what else those routines leave (the attribute,
  // the cursor parked at the top left) the run loop settles when something may look at
  // the screen, since in between a step's drawing is always drawn over by the next.
  struct CellPainter {
    Screen* screen;
    uint8_t plain;
    uint8_t CursorAttr() const { return static_cast<uint8_t>(plain | kHighlightBackground << 4); }
    void Cell(uint32_t i, uint8_t b) const { Put(i, b, plain); }
    void Cursor(uint32_t i, uint8_t b) const { Put(i, b, CursorAttr()); }
    void Uncursor(uint32_t i) const { screen->cells[i].attr = plain; }  // its byte is drawn
    void Settle() const { Leave(CursorAttr()); }
    void SettlePlain() const { Leave(plain); }
    void Leave(uint8_t attr) const {
      screen->textAttr = attr;
      screen->cursorX = 1;
      screen->cursorY = 1;
    }
    // The cell as one 16-bit store: GCC keeps the two bytes of a ScreenCell apart.
    void Put(uint32_t i, uint8_t b, uint8_t attr) const {
      ScreenCell c = detail::GridCell(b, attr);
      uint16_t both = static_cast<uint16_t>(c.ch | c.attr << 8);
      static_assert(sizeof(ScreenCell) == 2 && offsetof(ScreenCell, attr) == 1);
      std::memcpy(static_cast<void*>(&screen->cells[i]), &both, 2);  // ch, then attr: little-endian
    }
  };
  CellPainter Painter() const { return {&screen_, plainAttr_}; }
  void ShowOutput() {
    setkohod::ShowOutput(app, app.m.OutputLine);
    Sync();
  }
  void Printed(std::string_view) {}
  std::optional<uint8_t> ReadNumber();
  std::optional<uint8_t> ReadChar() { return ConsoleReadKey(app.con); }

  App& app;

 private:
  // DrawCell as the display draws it, with the attribute known beforehand: between
  // other drawing, only the background of TextAttr changes, and keeping it out of a
  // chain of loads and stores through the screen makes a step cheap.
  void Sync() { plainAttr_ = static_cast<uint8_t>(screen_.textAttr & 0x8F); }
  void Draw(int x, int y, uint8_t attr) { detail::PutGridCell(screen_, field_, x, y, attr); }
  Screen& screen_;
  const uint8_t* field_;
  KeyQueue& keys_;
  uint8_t plainAttr_ = 0;
  int jitter_ = 0;
};

// One copy of the full-screen run loop, made in the editor: its label tables must not
// be merged away between translation units.
extern template RunOutcome detail::Run<ScreenHost, false>(Machine&, ScreenHost&, uint64_t);
extern template RunOutcome detail::Run<ScreenHost, true>(Machine&, ScreenHost&, uint64_t);

}  // namespace setkohod
