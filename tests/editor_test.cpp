/*
 * Runs the field editor on scripted keys. A test fills cells, places the cursor and queues keys,
 * and only then calls Edit or Returned, which run EditField on what was queued. Afterwards it
 * checks the editor's cursor, the pointer in app->m, the grid and the screen.
 */
#include <gtest/gtest.h>

#include <string>

#include "harness.h"
#include "ui/display.h"
#include "ui/driver.h"
#include "ui/editor.h"

namespace setkohod {
namespace {

using testing::AttrOf;
using testing::Harness;

// Start-up, then the editor with the given keys until they run out.
struct Editor : Harness {
  Editor() { StartUp(*app); }
  void Edit() {
    Until([&] { EditField(*app); });
  }
  // Tells the two endings apart: true if a key made EditField return by itself, false if it was
  // still asking for keys when the script ran out.
  bool Returned() {
    try {
      EditField(*app);
      return true;
    } catch (const ScriptEnded&) {
      return false;
    }
  }
  // The editor's cursor and the pointer are separate fields that the tests expect to agree after
  // editing, so both are set.
  void At(int x, int y) {
    app->editor.CursorX = static_cast<uint8_t>(x);
    app->editor.CursorY = static_cast<uint8_t>(y);
    app->m.IpX = static_cast<uint8_t>(x);
    app->m.IpY = static_cast<uint8_t>(y);
  }
};

TEST(EditorTest, EntryDrawsTheGridAndTheHint) {
  Editor e;
  e.Edit();
  // The hint is 53 characters long, and 25 spaces fill it up to the 78 columns from 2 to 79.
  EXPECT_EQ(e.Row(27, 2, 79), "F9-Запуск F8-Меню  q,w,e,r,t - регулировать скорость " + std::string(25, ' '));
  EXPECT_EQ(e.Attr(12, 5), AttrOf(14, 6));
  EXPECT_EQ(e.Attr(11, 5), AttrOf(14, 0));
  EXPECT_EQ(e.screen().cursorX, 1);
  EXPECT_EQ(e.screen().cursorY, 1);
}

// The capitals K, M, H and P have the character codes 75, 77, 72 and 80, the same numbers as the
// arrows' scan codes, so typing them moves the cursor. Enter, Tab and Esc leave it in place.
TEST(EditorTest, CursorMovesWrapAndStoresMoveRight) {
  struct {
    const char* name;
    int x, y;
    int scan;      // an extended key, or 0
    uint8_t code;  // else a character code
    int wantX, wantY;
  } cases[] = {
      {"left at column 1", 1, 7, 75, 0, 80, 7},
      {"right at column 80", 80, 7, 77, 0, 1, 7},
      {"up at row 1", 4, 1, 72, 0, 4, 25},
      {"down at row 25", 4, 25, 80, 0, 4, 1},
      {"capital K", 5, 5, 0, 'K', 4, 5},
      {"capital M", 5, 5, 0, 'M', 6, 5},
      {"capital H", 5, 5, 0, 'H', 5, 4},
      {"capital P", 5, 5, 0, 'P', 5, 6},
      {"typing at column 80", 80, 9, 0, 'x', 1, 9},
      {"enter", 5, 5, 0, 13, 5, 5},
      {"tab", 5, 5, 0, 9, 5, 5},
      {"esc", 5, 5, 0, 27, 5, 5},
      {"home is stored as G", 5, 5, 71, 0, 6, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Editor e;
    e.At(c.x, c.y);
    c.scan ? e.keys.Extended(static_cast<uint8_t>(c.scan)) : e.keys.Key(c.code);
    e.Edit();
    EXPECT_EQ(e.app->editor.CursorX, c.wantX);
    EXPECT_EQ(e.app->editor.CursorY, c.wantY);
    EXPECT_EQ(e.app->m.IpX, c.wantX);
    EXPECT_EQ(e.app->m.IpY, c.wantY);
    EXPECT_EQ(e.Attr(c.wantX, c.wantY), AttrOf(14, 6));
  }
}

// An extended key with no action of its own is stored as its scan code, here 59. The cursor starts
// at (12, 5), so each store leaves it in column 13.
TEST(EditorTest, StoredBytes) {
  struct {
    int scan;
    uint8_t code;
    uint8_t want;
  } cases[] = {{0, 'b', 'b'}, {0, 'q', 'q'}, {0, ' ', 32}, {0, 0xA0, 0xA0}, {59, 0, 59}, {0, 255, 255}};
  for (const auto& c : cases) {
    Editor e;
    c.scan ? e.keys.Extended(static_cast<uint8_t>(c.scan)) : e.keys.Key(c.code);
    e.Edit();
    EXPECT_EQ(e.app->m.Cell(12, 5), c.want);
    EXPECT_EQ(e.app->editor.CursorX, 13);
  }
}

TEST(EditorTest, BackspaceClearsTheCellUnderTheCursorThenMovesLeft) {
  Editor e;
  e.At(1, 3);
  e.app->m.Cell(1, 3) = 'a';
  e.app->m.Cell(80, 3) = 'b';
  e.keys.Key(8);
  e.Edit();
  EXPECT_EQ(e.app->m.Cell(1, 3), 0);
  // The "b" survives because the clearing comes before the move, which wraps from column 1 to 80
  // in the same row.
  EXPECT_EQ(e.app->m.Cell(80, 3), 'b');
  EXPECT_EQ(e.app->editor.CursorX, 80);
  EXPECT_EQ(e.Byte(1, 3), ' ');
}

TEST(EditorTest, F8AndCapitalBReturnWithTheHighlightKept) {
  for (bool capital : {false, true}) {
    Editor e;
    // Moving right first shows that the highlight kept is the one at the new position, not the
    // starting one.
    e.keys.Extended(77);
    capital ? e.keys.Key('B') : e.keys.Extended(66);
    EXPECT_TRUE(e.Returned());
    EXPECT_EQ(e.app->editor.CursorX, 13);
    EXPECT_EQ(e.Attr(13, 5), AttrOf(14, 6));
    EXPECT_TRUE(e.keys.Done());
  }
}

TEST(EditorTest, F9RunsFromTheTopLeftAndComesBackToTheCursor) {
  Editor e;
  e.app->m.Cell(1, 1) = '7';
  e.app->m.Cell(2, 1) = '.';
  e.app->m.Cell(3, 1) = '@';
  // The cursor is far from the program, so a 7 in the output proves that the run began at (1, 1).
  e.At(40, 20);
  e.keys.Extended(67);
  e.Edit();
  EXPECT_EQ(e.Row(27, 2, 4), " 7 ");  // the run's output, not the hint
  EXPECT_EQ(e.app->editor.CursorX, 40);
  EXPECT_EQ(e.app->m.IpX, 40);
  EXPECT_EQ(e.app->m.IpY, 20);
  EXPECT_EQ(e.Attr(40, 20), AttrOf(14, 6));
  EXPECT_EQ(e.Attr(3, 1), AttrOf(14, 0));  // the "@" lost its highlight
}

TEST(EditorTest, CapitalCRuns) {
  Editor e;
  e.app->m.Cell(1, 1) = '@';
  // "C" is 67, the number F9 sends as an extended key.
  e.keys.Key('C');
  e.Edit();
  EXPECT_EQ(e.Row(27, 2, 4), "   ");
  EXPECT_EQ(e.app->m.Cell(12, 5), 0);  // not stored
}

TEST(EditorTest, DivisionByZeroShowsWhyTheRunStopped) {
  Editor e;
  // 7 * 7 is 49, the code of "1", which "p" writes over the first "7". The run then prints 5 and
  // stops at the division, so the unchanged grid below shows that a run's own writes are undone.
  const std::string program = "77*0 0p5.0/";
  for (size_t i = 0; i < program.size(); ++i) e.app->m.Cell(static_cast<int>(i + 1), 1) = program[i];
  auto before = e.app->m.Playfield;
  e.keys.Extended(67);
  e.Edit();
  EXPECT_EQ(e.app->m.Playfield, before);
  EXPECT_EQ(e.Row(27, 2, 28), " 5 Ошибка: деление на ноль ");
  EXPECT_EQ(e.Byte(1, 1), '7');  // the grid drawn as it was
}

}  // namespace
}  // namespace setkohod
