// The whole program fed a long random key stream: menu, editor, runs, dialogs, help.
// After every key the state must hold together; file dialogs work in a directory of
// their own. SETKOHOD_SOAK_KEYS and SETKOHOD_SOAK_SEED make a longer run by hand.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "console/console.h"
#include "console/scripted_backend.h"
#include "files/recovery.h"
#include "temp_dir.h"
#include "ui/app.h"
#include "ui/driver.h"

namespace setkohod {
namespace {

// Where the program is when it looks for keys, told by the screen and the run state.
enum Place { kMenu, kEditor, kLoadDialog, kSaveDialog, kLoadFailed, kSaveFailed, kHelp, kRun, kPlaces = kRun + 5 };
const char* const kPlaceNames[kPlaces] = {"menu",        "editor",      "load dialog", "save dialog",
                                          "failed load", "failed save", "help",        "run at q",
                                          "run at w",    "run at e",    "run at r",    "run at t"};

// Checks the invariants whenever the program looks for keys, and counts how often the
// keys took the program to each place: the soak is known to reach everywhere.
struct CheckingBackend : ScriptedBackend {
  App* app = nullptr;
  uint64_t checks = 0;
  bool sawOutput = false;
  int last = -1;
  uint64_t entered[kPlaces] = {};
  PollResult Poll(KeyQueue& keys, int timeoutMs) override {
    Check();
    return ScriptedBackend::Poll(keys, timeoutMs);
  }
  int Where() const {
    const Screen& s = app->con.screen;
    if (RecoveryRunUnderWay()) {
      switch (app->m.StepDelay) {
        case 0: return kRun;
        case 10: return kRun + 1;
        case 300: return kRun + 2;
        case 1000: return kRun + 3;
        default: return kRun + 4;
      }
    }
    if (s.At(31, 1).ch == 0x8F && s.At(1, 1).attr == 0x1F) return kHelp;  // "Помощь"
    auto green = [&s](int x, int y, uint8_t ch) { return s.At(x, y).ch == ch && (s.At(x, y).attr >> 4) == 2; };
    if (green(27, 11, 0x8F)) {            // "Путь к файлу"
      bool saving = green(25, 10, 0x91);  // "Сохранение проги", else "Открытие проги"
      if (green(12, 13, 0x8D)) return saving ? kSaveFailed : kLoadFailed;  // "Нажмите любую клавишу"
      return saving ? kSaveDialog : kLoadDialog;
    }
    if (s.At(26, 8).ch == 0x90 && (s.At(26, 8).attr >> 4) == 1) return kMenu;  // "[ ] Работать"
    return kEditor;
  }
  void Check() {
    ++checks;
    const Screen& s = app->con.screen;
    const Machine& m = app->m;
    ASSERT_TRUE(s.cursorX >= 1 && s.cursorX <= 80 && s.cursorY >= 1 && s.cursorY <= 50);
    ASSERT_TRUE(m.IpX >= 1 && m.IpX <= 80 && m.IpY >= 1 && m.IpY <= 25) << int(m.IpX) << "," << int(m.IpY);
    ASSERT_TRUE(app->editor.CursorX >= 1 && app->editor.CursorX <= 80 && app->editor.CursorY >= 1 &&
                app->editor.CursorY <= 25);
    ASSERT_LE(m.Stack.Count(), ValueStack::kSlots);
    ASSERT_LE(m.OutputLine.size, 90 + 24);  // trimmed at every showing; the division message on top
    ASSERT_TRUE(app->help.HelpTop >= 0 && app->help.HelpTop <= 84);
    ASSERT_TRUE(app->windows.BoxColor == 1);
    sawOutput = sawOutput || (m.OutputLine.size > 0 && m.OutputLine.bytes[0] != 'F');
    int place = Where();
    if (place != last) ++entered[place];
    last = place;
  }
};

uint64_t EnvOr(const char* name, uint64_t fallback) {
  const char* v = std::getenv(name);
  return v ? std::strtoull(v, nullptr, 10) : fallback;
}

TEST(Soak, RandomKeysThroughTheWholeProgram) {
  testing::TempDir dir;
  auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path);  // dialogs name files here
  // Keys as a person presses them: menu keys and Enter often, program text, speed keys,
  // Esc, F8 and F9; never "/" (paths stay in this directory) and never Ctrl-C.
  const std::string text = "0123456789+-*:\\$_|#?<>v^pg.,&~!`\"@ qwertPHKMBC";
  // A folder for every one-key name: saving or loading a path of one key fails.
  for (char ch : text) std::filesystem::create_directory(dir.path / std::string(1, ch));

  const uint64_t count = EnvOr("SETKOHOD_SOAK_KEYS", 200000);
  std::mt19937_64 rng(EnvOr("SETKOHOD_SOAK_SEED", 20261222));
  CheckingBackend keys;
  for (uint64_t i = 0; i < count; ++i) {
    switch (rng() % 16) {
      case 0:
      case 1: keys.Key(13); break;
      case 2:
      case 3: keys.Extended(static_cast<uint8_t>(72 + 8 * (rng() % 2))); break;  // Up, Down
      case 4: keys.Extended(static_cast<uint8_t>(75 + 2 * (rng() % 2))); break;  // Left, Right
      case 5: keys.Key(27); break;
      case 6:
      case 7: keys.Extended(66); break;  // F8
      case 8: keys.Extended(67); break;  // F9
      case 9: keys.Key(8); break;
      case 10: keys.Key(static_cast<uint8_t>(128 + rng() % 128)); break;  // Cyrillic and the rest
      case 11: keys.Idle(static_cast<int>(1 + rng() % 500)); break;       // time for a run
      default: keys.Key(static_cast<uint8_t>(text[rng() % text.size()])); break;
    }
  }
  keys.idleLimit = 100000;
  // Keys looked for at every step, frames only before waits: a long soak stays quick.
  Console con(keys, ConsoleTiming{1, 0, 1 << 30});
  auto app = std::make_unique<App>(con);
  keys.app = app.get();
  // A program to start from, which the keys then change: the help's random numbers,
  // with input and output commands on its way.
  const char* rows[] = {" vv  <      <", "     2",     "     ^  v<", "  v1<?>3v4", "     ^   ^",    " >  >?>  ?>5^",
                        "     v   v",    "  v9<?>7v6", "     v  v<", "     8",     "  .  >  >   ^", " ^<"};
  for (int y = 0; y < 12; ++y)
    for (int x = 0; rows[y][x]; ++x) app->m.Cell(x + 1, y + 1) = static_cast<uint8_t>(rows[y][x]);
  int exits = 0;
  for (;;) {
    try {
      ProgramDriver(*app);
    } catch (const ProgramExit& e) {
      ASSERT_EQ(e.code, 0);
      ++exits;  // "[ ] Выход": start again with the same state
      continue;
    } catch (const ScriptEnded&) {
    }
    break;
  }
  std::filesystem::current_path(previous);
  EXPECT_GT(keys.checks, count / 2);
  EXPECT_TRUE(keys.sawOutput);
  // Every place many times over: a few dozen times in the default run, more in longer ones.
  const uint64_t many = std::max<uint64_t>(10, count / 20000);
  for (int place = 0; place < kPlaces; ++place) {
    EXPECT_GE(keys.entered[place], many) << kPlaceNames[place];
    std::printf("%-12s %llu\n", kPlaceNames[place], static_cast<unsigned long long>(keys.entered[place]));
  }
  EXPECT_GT(exits, 0);
  // Every file there came from a save that succeeded: 2050 bytes, or nothing at all.
  int files = 0;
  for (auto& entry : std::filesystem::directory_iterator(dir.path))
    if (entry.is_regular_file()) {
      EXPECT_EQ(entry.file_size(), 2050u) << entry.path();
      ++files;
    }
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace setkohod
