#pragma once
// The run's host in the full-screen program: drawing goes to the screen in memory,
// keys come from the console.
#include <algorithm>
#include <array>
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
  explicit ScreenHost(App& a)
      : app(a),
        screen_(a.con.screen),
        field_(a.m.Playfield.data()),
        keys_(a.con.keys),
        keptPending_(a.con.drawPending),
        keptOwner_(a.con.pendingOwner) {
    Sync();
    app.con.drawPending = [](void* host) { static_cast<ScreenHost*>(host)->DrawOutput(); };
    app.con.pendingOwner = this;
  }
  ~ScreenHost() {
    DrawOutput();
    app.con.drawPending = keptPending_;
    app.con.pendingOwner = keptOwner_;
  }
  ScreenHost(const ScreenHost&) = delete;
  ScreenHost& operator=(const ScreenHost&) = delete;

  bool KeyWaiting() { return !keys_.empty(); }
  bool PollKeys() { return ConsolePoll(app.con); }
  // Steps between looks for keys. Below 1024 (tests) exactly as the console's timing
  // says. Otherwise as many as take a millisecond or two, learnt from the clock as the
  // run goes, since blocks run a billion steps a second and a program full of output a
  // hundredth of that; never so many that the slowest steps would keep a key waiting
  // 50 ms. And a little less each time, by a varying amount: frames are shown at these
  // looks, and a fixed spacing would show a program that repeats itself always at the
  // same point.
  int PollEvery() {
    int every = app.con.timing.checksPerPoll;
    if (every < kExactLooks) return every;
    uint64_t now = app.con.backend.NowMs();
    if (looked_ && now == lastLook_)
      stretch_ = std::min(stretch_ * 2, kMaxStretch);
    else if (looked_ && now - lastLook_ >= 4)
      stretch_ = static_cast<int>(static_cast<uint64_t>(stretch_) * 2 / (now - lastLook_));
    stretch_ = std::max(stretch_, every);
    looked_ = true;
    lastLook_ = now;
    jitter_ = (jitter_ * 5 + 1) & 511;
    return stretch_ - jitter_;
  }
  // A look now would show no frame, read no input and find no key. Only where counts
  // are learnt from the clock: the tests' small ones are exact.
  bool LookIdle() { return app.con.timing.checksPerPoll >= kExactLooks && ConsoleLookIdle(app.con); }
  uint8_t ReadKey() { return app.editor.LastKey = ConsoleReadKey(app.con); }
  void Delay(uint16_t ms) { ConsoleDelay(app.con, ms); }
  void DrawField() {
    setkohod::DrawField(app.con, app.m, ShownBreakpoints(app));
    Sync();
  }
  // DrawCell and DrawCursorCell of the display, with the attribute known beforehand:
  // between other drawing only the background of TextAttr changes.
  void DrawCell(int x, int y) { Draw(x, y, plainAttr_); }
  void DrawCursorCell(int x, int y) { Draw(x, y, static_cast<uint8_t>(plainAttr_ | kHighlightBackground << 4)); }
  // A cell plain but for its background: a breakpoint's, in debugging mode.
  void DrawCellOn(int x, int y, int background) { Draw(x, y, static_cast<uint8_t>(plainAttr_ | background << 4)); }
  // The blocks' "p": a cell stored into again before it is drawn costs a test.
  void StoredCell(uint32_t cell) {
    if (!noted_[cell]) [[unlikely]] {
      noted_[cell] = true;
      stored_[storedCount_++] = static_cast<uint16_t>(cell);
    }
  }
  void DrawStoredCells() {
    DrawStoredCells([this](int x, int y) { DrawCell(x, y); });
  }
  // Through draw(x, y), for a host that draws its cells otherwise. True when any were.
  template <class Draw>
  bool DrawStoredCells(Draw draw) {
    if (storedCount_ == 0) return false;
    for (int i = 0; i < storedCount_; ++i) {
      uint32_t cell = stored_[i];
      noted_[cell] = false;
      draw(CellX(cell), CellY(cell));
    }
    storedCount_ = 0;
    return true;
  }
  // The output line is drawn when it is next seen (a frame, a wait), not at every ","
  // and ".": a program that prints in its inner loop spent most of its time drawing
  // lines no frame showed. What drawing it leaves is set at once.
  void ShowOutput() {
    PlaceOutputLine(app.con, app.m);
    outputDue_ = true;
    Sync();
  }
  void DrawOutput() {
    if (!outputDue_) return;
    outputDue_ = false;
    DrawOutputCells(screen_, app.m.OutputLine);
  }
  void Printed(std::string_view) {}
  // The answer to "&"; none when Esc is pressed on an empty answer, so the run ends, or
  // when answerFilter leaves on a key (then in leftBy).
  std::optional<uint8_t> ReadNumber();
  FieldFilter answerFilter = nullptr;
  Key leftBy;
  std::optional<uint8_t> ReadChar() {
    DrawOutput();
    return ConsoleReadKey(app.con);
  }

  App& app;

 private:
  void Sync() { plainAttr_ = static_cast<uint8_t>(screen_.textAttr & 0x8F); }
  void Draw(int x, int y, uint8_t attr) { PutGridCell(screen_, field_, x, y, attr); }
  Screen& screen_;
  const uint8_t* field_;
  KeyQueue& keys_;
  static constexpr int kExactLooks = 1024;
  static constexpr int kMaxStretch = 1 << 17;  // 50 ms of steps that each show output
  uint8_t plainAttr_ = 0;
  // Cells stored into and not drawn yet, each once.
  std::array<bool, kFieldCells> noted_{};
  std::array<uint16_t, kFieldCells> stored_;
  int storedCount_ = 0;
  bool outputDue_ = false;  // the output line's cells wait for DrawOutput
  void (*keptPending_)(void*);  // the console's before this host
  void* keptOwner_;
  int jitter_ = 0;
  int stretch_ = 0;
  bool looked_ = false;
  uint64_t lastLook_ = 0;
};

static_assert(InteractiveHost<ScreenHost> && StoreDeferrer<ScreenHost> && IdleLooker<ScreenHost>);

}  // namespace setkohod
