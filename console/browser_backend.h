#pragma once
// The console realised on a web page: frames go to the page's canvas, keys come from
// its key events. The program's blocking waits stay as they are; with Asyncify each
// wait (and, during a run at full speed, a short yield every frame or so) hands the
// thread back to the page, so that the page keeps drawing and taking keys.
#include <cstdint>
#include <string>

#include "console/backend.h"

namespace setkohod {

class BrowserBackend : public Backend {
 public:
  void Present(const Screen& screen) override;
  PollResult Poll(KeyQueue& keys, int timeoutMs) override;
  uint64_t NowMs() override;
  void EditorKeys(bool on) override;
  std::string TakePaste() override;
  std::optional<MouseEvent> TakeMouse() override;
  // Hands the page the exit status; the page ends this instance and offers to start
  // again. Never comes back.
  [[noreturn]] void Exit(int code) override;

 private:
  // Moves the keys the page holds into keys; false when none came.
  bool TakeKeys(KeyQueue& keys, PollResult& result);
  uint32_t bells_ = 0;
  double lastYield_ = 0;
};

// How long a run at full speed may keep the page's thread before it yields: one
// frame of a 60 Hz display.
inline constexpr double kYieldEveryMs = 16;

}  // namespace setkohod
