#include "console/browser_backend.h"

#include <emscripten.h>

#include <cstdlib>

namespace setkohod {

namespace {

static_assert(sizeof(ScreenCell) == 2, "the page reads the cells as byte pairs");

// The page's side of the seam is the object Module.page (web/page.js). The script in
// EM_JS is JavaScript, which the C++ formatter must not touch.
// clang-format off

// Draws 80 x 50 cells (character, attribute), with the cursor and the new bells.
EM_JS(void, PagePresent, (const uint8_t* cells, int cursorX, int cursorY, int bells),
      { Module.page.present(HEAPU8.subarray(cells, cells + 8000), cursorX, cursorY, bells); });
// The next key code the page holds: 0-255, 256 for Ctrl-C (Ctrl-Break), -1 for none.
EM_JS(int, PageTakeKey, (), { return Module.page.takeKey(); });
// Resolves when a key comes or after ms (ms < 0: only when a key comes).
EM_ASYNC_JS(void, PageWait, (int ms), { await Module.page.wait(ms); });
// Lets the page run its events and draw, and comes back at once after.
EM_ASYNC_JS(void, PageYield, (), { await Module.page.yieldToPage(); });
// Debugging mode's keys of their own on or off (web/page.js gives them as the terminal
// backend does).
EM_JS(void, PageEditorKeys, (int on), { Module.page.editorKeys(on !== 0); });
// The oldest text pasted not taken yet, UTF-8 in memory of its own (free it) and its
// length, which counts any byte 0 in it; null when none waits.
EM_JS(char*, PageTakePaste, (int* length), {
  const text = Module.page.takePaste();
  if (text.length === 0) return 0;
  const size = lengthBytesUTF8(text) + 1;
  const bytes = _malloc(size);
  stringToUTF8(text, bytes, size);
  HEAP32[length >> 2] = size - 1;
  return bytes;
});
// The oldest mouse report not taken yet, packed (web/page.js, takeMouse), or -1.
EM_JS(int, PageTakeMouse, (), { return Module.page.takeMouse(); });
// Never resolves: the page ends this instance.
EM_ASYNC_JS(void, PageExit, (int code), { await Module.page.exit(code); });

// clang-format on

constexpr int kCtrlBreak = 256;

}  // namespace

void BrowserBackend::Present(const Screen& screen) {
  int bells = static_cast<int>(screen.bells - bells_);
  bells_ = screen.bells;
  PagePresent(&screen.cells[0].ch, screen.cursorX, screen.cursorY, bells);
}

bool BrowserBackend::TakeKeys(KeyQueue& keys, PollResult& result) {
  bool any = false;
  for (int code = PageTakeKey(); code >= 0; code = PageTakeKey()) {
    any = true;
    if (code == kCtrlBreak) {
      result.ctrlBreak = true;
      return true;  // the keys after it wait: the program ends anyway
    }
    keys.push_back(static_cast<uint8_t>(code));
  }
  return any;
}

PollResult BrowserBackend::Poll(KeyQueue& keys, int timeoutMs) {
  PollResult result;
  if (TakeKeys(keys, result)) return result;
  if (timeoutMs == 0) {
    // A look that does not wait: a run at full speed makes these every few
    // milliseconds and must still let the page draw and take keys.
    if (emscripten_get_now() - lastYield_ < kYieldEveryMs) return result;
    PageYield();
  } else {
    PageWait(timeoutMs);
  }
  lastYield_ = emscripten_get_now();
  TakeKeys(keys, result);
  return result;
}

uint64_t BrowserBackend::NowMs() { return static_cast<uint64_t>(emscripten_get_now()); }

void BrowserBackend::EditorKeys(bool on) { PageEditorKeys(on ? 1 : 0); }

std::optional<MouseEvent> BrowserBackend::TakeMouse() {
  int packed = PageTakeMouse();
  if (packed < 0) return std::nullopt;
  static constexpr MouseEvent::Kind kKinds[] = {MouseEvent::Kind::Press, MouseEvent::Kind::Release,
                                                MouseEvent::Kind::Drag, MouseEvent::Kind::WheelUp,
                                                MouseEvent::Kind::WheelDown};
  if ((packed & 7) > 4) return std::nullopt;
  MouseEvent e;
  e.kind = kKinds[packed & 7];
  e.button = static_cast<uint8_t>(packed >> 3 & 3);
  e.ctrl = (packed >> 5 & 1) != 0;
  e.x = packed >> 8 & 0xFF;
  e.y = packed >> 16 & 0xFF;
  return e;
}

std::string BrowserBackend::TakePaste() {
  int length = 0;
  char* text = PageTakePaste(&length);
  if (!text) return {};
  std::string pasted(text, static_cast<std::size_t>(length));
  std::free(text);
  return pasted;
}

void BrowserBackend::Exit(int code) {
  PageExit(code);
  std::abort();  // the page never resumes an instance that has ended
}

}  // namespace setkohod
