// The debugging mode's editor on the whole screen, through the scripted backend: each
// of its keys, the status window, a paste from the terminal, find, and the load and
// save dialogs with text files. The normal mode's editor is editor_test.cpp's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "edit/edit_session.h"
#include "files/program_file.h"
#include "files/text_program.h"
#include "harness.h"
#include "keys/key_codes.h"
#include "temp_dir.h"
#include "test_host.h"
#include "ui/debug_mode.h"
#include "ui/driver.h"
#include "ui/editor.h"
#include "ui/editor_keys.h"

namespace setkohod {
namespace {

using testing::AttrOf;
using testing::Harness;

struct DebugEditor : Harness {
  explicit DebugEditor(const std::vector<std::string>& rows = {}) {
    StartUp(*app);
    app->Debug = true;
    testing::PlaceProgram(app->m, rows);
  }
  void Edit(int x = 1, int y = 1) {
    app->editor.CursorX = app->m.IpX = static_cast<uint8_t>(x);
    app->editor.CursorY = app->m.IpY = static_cast<uint8_t>(y);
    Until([&] { EditField(*app); });
  }
  std::string GridRow(int y, int from, int to) const {
    std::string out;
    for (int x = from; x <= to; ++x) out += static_cast<char>(app->m.Cell(x, y));
    return out;
  }
  std::string Panel(int row) {
    std::string r = Row(row, 2, 79);
    return r.substr(0, r.find_last_not_of(' ') + 1);
  }
  int CursorX() const { return app->editor.CursorX; }
  int CursorY() const { return app->editor.CursorY; }
};

TEST(DebugEditor, CapitalsAreTypedAndTheEditingKeysMove) {
  DebugEditor d;
  d.keys.Text("HELP BCKM");
  d.Edit(1, 1);
  EXPECT_EQ(d.Row(1, 1, 9), "HELP BCKM");
  EXPECT_EQ(d.CursorX(), 10);

  struct {
    const char* name;
    uint8_t scan;
    int x, y;
  } moves[] = {{"Home", kScanHome, 1, 7},
               {"End", kScanEnd, 80, 7},
               {"PgUp", kScanPageUp, 30, 1},
               {"PgDn", kScanPageDown, 30, 25}};
  for (const auto& m : moves) {
    SCOPED_TRACE(m.name);
    DebugEditor e({"", "", "", "", "", "", std::string(29, ' ') + "x"});
    e.keys.Extended(m.scan);
    e.Edit(30, 7);
    EXPECT_EQ(e.CursorX(), m.x);
    EXPECT_EQ(e.CursorY(), m.y);
    EXPECT_EQ(e.Attr(m.x, m.y), AttrOf(14, 6));
    EXPECT_EQ(e.app->m.Cell(30, 7), 'x');  // nothing typed
  }
  // Delete clears without moving; Enter goes under where typing began.
  DebugEditor e({"abc"});
  e.keys.Extended(kScanDelete).Text("xy").Key(kKeyEnter).Text("z");
  e.Edit(2, 1);
  EXPECT_EQ(e.GridRow(1, 1, 4), std::string("axy", 3) + '\0');
  EXPECT_EQ(e.GridRow(2, 2, 2), "z");
  EXPECT_EQ(e.CursorX(), 3);
  EXPECT_EQ(e.CursorY(), 2);
}

TEST(DebugEditor, UndoAndRedoGoBackOverEveryChangeWithTheCursor) {
  DebugEditor d({"12+.@"});
  d.keys.Text("ab").Extended(kScanDelete).Key(kKeyBackspace);
  d.keys.Key(kKeyCtrlZ).Key(kKeyCtrlZ).Key(kKeyCtrlZ).Key(kKeyCtrlZ);
  d.Edit(1, 1);
  EXPECT_EQ(d.GridRow(1, 1, 5), "12+.@");
  EXPECT_EQ(d.Row(1, 1, 5), "12+.@");
  EXPECT_EQ(d.CursorX(), 1);
  EXPECT_EQ(d.Attr(1, 1), AttrOf(14, 6));
  d.keys.Key(kKeyCtrlY).Key(kKeyCtrlY);
  d.Edit(1, 1);
  EXPECT_EQ(d.GridRow(1, 1, 5), "ab+.@");
  EXPECT_EQ(d.CursorX(), 2);  // the cursor of the step redone

  // "Новая прога" is one step too.
  DebugEditor n({"12+.@"});
  n.keys.Text("PPP").Key(kKeyEnter).Key(kKeyCtrlZ);
  n.RunDriver();
  EXPECT_EQ(n.GridRow(1, 1, 5), "12+.@");
}

TEST(DebugEditor, CtrlArrowsSetTheTypingDirectionShownUnderTheOutput) {
  struct {
    uint8_t scan;
    const char* arrow;
    int x, y;
  } cases[] = {{kScanCtrlDown, "↓", 10, 13},
               {kScanCtrlUp, "↑", 10, 7},
               {kScanCtrlLeft, "←", 7, 10},
               {kScanCtrlRight, "→", 13, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arrow);
    DebugEditor d;
    d.keys.Extended(c.scan).Text("abc");
    d.Edit(10, 10);
    EXPECT_EQ(d.Row(28, 3, 5), std::string("╡") + c.arrow + "╞");
    EXPECT_EQ(d.CursorX(), c.x);
    EXPECT_EQ(d.CursorY(), c.y);
    EXPECT_EQ(d.app->m.Cell(10, 10), 'a');
  }
}

TEST(DebugEditor, ABlockIsSelectedCopiedPastedAndShown) {
  DebugEditor d({">12v", " ^ <"});
  d.keys.Extended(kScanShiftRight).Extended(kScanShiftRight).Extended(kScanShiftRight).Extended(kScanShiftDown);
  d.Edit(1, 1);
  EXPECT_EQ(d.Attr(1, 1), AttrOf(14, 1));  // selected
  EXPECT_EQ(d.Attr(4, 2), AttrOf(14, 6));  // the cursor
  EXPECT_EQ(d.Attr(5, 1), AttrOf(14, 0));
  d.keys.Key(kKeyCtrlK).Key(kKeyEsc).Extended(kScanDown).Extended(kScanDown).Key(kKeyCtrlV);
  d.Edit(4, 2);
  EXPECT_EQ(d.Row(4, 4, 7), ">12v");
  EXPECT_EQ(d.Row(5, 4, 7), " ^ <");
  EXPECT_EQ(d.Attr(1, 1), AttrOf(14, 0));  // Esc took the selection away
  // Transparent: the block's spaces keep what lies under them.
  DebugEditor t({"", "", "", "xxxx", "xxxx"});
  t.app->Debugging().Edits.Copy(t.app->m.Playfield, {1, 1});  // an empty cell copied
  t.keys.Key(kKeyCtrlP);
  t.Edit(1, 4);
  EXPECT_EQ(t.GridRow(4, 1, 4), "xxxx");
  t.keys.Key(kKeyCtrlV);
  t.Edit(1, 4);
  EXPECT_EQ(t.GridRow(4, 1, 2), std::string("\0x", 2));
}

TEST(DebugEditor, InsertMarksCutMovesAndDeleteClears) {
  DebugEditor d({"ab", "cd"});
  // Insert, then the plain arrows mark; Ctrl-D and the arrows move the block.
  d.keys.Extended(kScanInsert).Extended(kScanRight).Extended(kScanDown).Key(kKeyCtrlD);
  d.keys.Extended(kScanRight).Extended(kScanRight).Extended(kScanDown).Key(kKeyEnter);
  d.Edit(1, 1);
  EXPECT_EQ(d.Row(2, 1, 5), "  ab ");
  EXPECT_EQ(d.Row(3, 1, 5), "  cd ");
  EXPECT_EQ(d.Attr(3, 2), AttrOf(14, 1));
  EXPECT_EQ(d.Attr(4, 3), AttrOf(14, 6));  // the cursor moved with the block
  // Ctrl-X cuts, Delete clears a selection.
  d.keys.Key(kKeyCtrlX);
  d.Edit(4, 3);
  EXPECT_EQ(d.Row(2, 1, 5), "     ");
  EXPECT_EQ(d.app->Debugging().Edits.Clipboard().w, 2);
  d.keys.Key(kKeyCtrlV).Extended(kScanShiftRight).Extended(kScanDelete);
  d.Edit(1, 10);
  EXPECT_EQ(d.GridRow(10, 1, 2), std::string(2, '\0'));
  EXPECT_EQ(d.GridRow(11, 1, 2), "cd");
}

TEST(DebugEditor, MirrorAndTurnTurnTheArrowsAndShowWhatHasNoPair) {
  DebugEditor d({">_v"});
  d.keys.Extended(kScanShiftRight).Extended(kScanShiftRight).Key(kKeyCtrlL);
  d.Edit(1, 1);
  EXPECT_EQ(d.Row(1, 1, 3), "v_<");
  EXPECT_EQ(d.Attr(2, 1), AttrOf(14, 5));  // "_" has no mirrored form
  d.keys.Extended(kScanF12);
  d.Edit(3, 1);
  EXPECT_EQ(d.Panel(37), "");  // the next key forgets it
  d.keys.Key(kKeyCtrlL);
  d.Edit(3, 1);
  EXPECT_EQ(d.Row(1, 1, 3), ">_v");
  EXPECT_EQ(d.Panel(37), "Нет пары при повороте (подсвечены): (2,1)");
  DebugEditor r({">", "^"});
  r.keys.Extended(kScanShiftDown).Key(kKeyCtrlR);
  r.Edit(1, 1);
  EXPECT_EQ(r.Row(1, 1, 2), ">v");
  EXPECT_EQ(r.Row(2, 1, 1), " ");
  r.keys.Key(kKeyCtrlE).Key(kKeyCtrlU);
  r.Edit(2, 1);
  EXPECT_EQ(r.Row(1, 1, 1), "v");  // turned back, then mirrored: ">" over "^" upside down
  EXPECT_EQ(r.Row(2, 1, 1), ">");
}

TEST(DebugEditor, APasteFromTheTerminalLandsAsABlockOrIsRefused) {
  const std::string text = "v  \"ok\"\r>\"○Ж\"@\r";
  DebugEditor d;
  d.keys.Paste(text);
  d.Edit(1, 1);
  Grid want{};
  ASSERT_FALSE(ParseTextProgram("v  \"ok\"\n>\"○Ж\"@\n", want).failed());
  EXPECT_EQ(d.app->m.Playfield, want);
  EXPECT_EQ(d.Row(2, 1, 7), ">\"○Ж\"@ ");
  EXPECT_EQ(d.app->Debugging().Edits.History().Steps(), 1u);
  // A character outside code page 866: nothing changes, the status says why.
  d.keys.Paste("x€").Extended(kScanF12);
  d.Edit(1, 1);
  EXPECT_EQ(d.app->m.Playfield, want);
  d.keys.Paste("x€");
  d.Edit(1, 1);
  EXPECT_EQ(d.Panel(37), "Вставка отклонена: символ не из кодовой страницы 866");
  // Cut at the grid's edges.
  DebugEditor e;
  e.keys.Paste("abcd\nef\ngh");
  e.Edit(78, 24);
  EXPECT_EQ(e.GridRow(24, 78, 80), "abc");
  EXPECT_EQ(e.GridRow(25, 78, 80), std::string("ef\0", 3));
  EXPECT_EQ(e.GridRow(1, 78, 80), std::string(3, '\0'));
}

TEST(DebugEditor, CtrlFFindsAndFindsAgain) {
  DebugEditor d({"", "   HELLO", "", "HELLO"});
  d.keys.Key(kKeyCtrlF).Text("HEL").Key(kKeyEnter);
  d.Edit(1, 1);
  EXPECT_EQ(d.CursorX(), 4);
  EXPECT_EQ(d.CursorY(), 2);
  EXPECT_EQ(d.Row(12, 12, 20), "         ");  // the box is gone
  d.keys.Key(kKeyCtrlG);
  d.Edit(4, 2);
  EXPECT_EQ(d.CursorY(), 4);
  d.keys.Key(kKeyCtrlF).Key(kKeyEnter);  // an empty text: the next of the last
  d.Edit(1, 4);
  EXPECT_EQ(d.CursorY(), 2);
  EXPECT_EQ(d.con.lineStored, 0);  // the paths' memory is the paths'
}

TEST(DebugEditor, TheStatusWindowShowsTheEditorAndTheLastRun) {
  testing::TempDir dir;
  DebugEditor d({"  >"});
  d.app->file.FileName = dir / "prog.bf";
  d.keys.Extended(kScanF12).Extended(kScanShiftRight).Extended(kScanShiftDown).Text("");
  d.Edit(2, 1);
  EXPECT_EQ(d.Row(29, 1, 20), "╔═════════ Редактор ");
  EXPECT_EQ(d.Panel(30), "Курсор: столбец 3, строка 2 (x=2, y=1 для p и g)");
  EXPECT_EQ(d.Panel(31), "Последний запуск: нет");  // the debugger's two lines
  EXPECT_EQ(d.Panel(32), "");
  EXPECT_EQ(d.Panel(33), "Клетка: 0 =     Набор: →");
  EXPECT_EQ(d.Panel(34), "Блок: 2 x 2 (2,1)   В памяти: нет");
  EXPECT_EQ(d.Panel(35), "Шагов отмены: 0   возврата: 0");
  EXPECT_EQ(d.Panel(36), "Файл: " + (dir / "prog.bf") + ", есть несохранённые изменения");
  EXPECT_EQ(d.Panel(39), "Клавиши:");
  EXPECT_EQ(d.Panel(40).rfind("Shift-стрелка", 0), 0u);
  // Every key of the list is on the screen.
  std::string all;
  for (int y = 40; y <= 49; ++y) all += d.Row(y);
  for (const EditorKeyHelp& k : EditorKeyList()) {
    EXPECT_NE(all.find(Harness::Glyphs(k.name)), std::string::npos);
    EXPECT_NE(all.find(Harness::Glyphs(k.Brief())), std::string::npos) << "whole: " << Harness::Glyphs(k.Brief());
  }
  // F12 again: the rows are as they were.
  d.keys.Extended(kScanF12);
  d.Edit(2, 1);
  EXPECT_EQ(d.Row(30), std::string(80, ' '));
}

// The mouse in the editor: a click puts the cursor on the cell, a drag selects, a click
// on the typing direction's mark turns it; other buttons and the wheel do nothing, and
// no report ever types into the grid.
TEST(DebugEditor, TheMouseMovesTheCursorSelectsAndTurnsTheDirection) {
  using K = MouseEvent::Kind;
  DebugEditor d;
  d.keys.Mouse({K::Press, 0, false, 20, 3}).Mouse({K::Release, 0, false, 20, 3}).Text("x");
  d.keys.Mouse({K::Press, 2, false, 40, 9}).Mouse({K::WheelDown, 0, false, 40, 9});
  d.Edit();
  EXPECT_EQ(d.GridRow(3, 20, 20), "x");
  EXPECT_EQ(d.app->editor.CursorX, 21);
  EXPECT_EQ(d.app->editor.CursorY, 3);
  int typed = 0;
  for (int y = 1; y <= 25; ++y)
    for (int x = 1; x <= 80; ++x) typed += d.app->m.Cell(x, y) != 0;
  EXPECT_EQ(typed, 1);

  DebugEditor drag;
  drag.keys.Mouse({K::Press, 0, false, 2, 2}).Mouse({K::Drag, 0, false, 3, 3}).Mouse({K::Drag, 0, false, 4, 3});
  drag.keys.Mouse({K::Release, 0, false, 4, 3}).Extended(kScanF12);
  drag.Edit();
  EXPECT_EQ(drag.Panel(34), "Блок: 3 x 2 (2,2)   В памяти: нет");

  DebugEditor turn;
  turn.keys.Mouse({K::Press, 0, false, 4, 28}).Mouse({K::Press, 0, false, 10, 5}).Text("ab");
  turn.Edit();
  EXPECT_EQ(turn.Row(28, 3, 5), "╡↓╞");
  EXPECT_EQ(turn.app->m.Cell(10, 5), 'a');
  EXPECT_EQ(turn.app->m.Cell(10, 6), 'b');
}

// The menu in the debugging mode: a click on an item chooses it; one beside the items
// does nothing.
TEST(DebugEditor, AClickOnAMenuItemChoosesIt) {
  using K = MouseEvent::Kind;
  DebugEditor d;
  d.keys.Mouse({K::Press, 0, false, 30, 9}).Mouse({K::Press, 0, false, 60, 12}).Mouse({K::Press, 0, false, 30, 12});
  EXPECT_EQ(d.RunDriver(), -1);
  EXPECT_NE(d.Row(10).find("Сохранение проги"), std::string::npos) << d.Row(10);
  DebugEditor quit;
  quit.keys.Mouse({K::Press, 0, false, 40, 18});
  EXPECT_EQ(quit.RunDriver(), 0);
}

// "Выход" with changes not saved asks first in the debugging mode: any key but Enter
// goes back with the grid; without changes, or in the normal mode, it ends at once.
TEST(DebugEditor, QuittingWithChangesNotSavedAsksFirst) {
  DebugEditor d;
  d.keys.Key(kKeyEnter).Text("x").Extended(kScanF8).Extended(kScanUp).Key(kKeyEnter);
  EXPECT_EQ(d.RunDriver(), -1);  // the question waits
  EXPECT_EQ(d.Row(11, 12, 48), "В сетке есть несохранённые изменения.");
  d.keys.Key(kKeyEsc);
  EXPECT_EQ(d.RunDriver(), -1);
  EXPECT_NE(d.Row(11, 12, 48), "В сетке есть несохранённые изменения.");  // back at the menu
  EXPECT_EQ(d.app->m.Cell(12, 5), 'x');
  d.keys.Extended(kScanUp).Key(kKeyEnter).Key(kKeyEnter);
  EXPECT_EQ(d.RunDriver(), 0);

  for (bool debug : {true, false}) {
    DebugEditor quick;
    quick.app->Debug = debug;
    if (!debug) quick.keys.Key(kKeyEnter).Text("x").Extended(kScanF8);  // changed, but the normal mode
    quick.keys.Extended(kScanUp).Key(kKeyEnter);
    EXPECT_EQ(quick.RunDriver(), 0) << debug;
  }
}

TEST(DebugEditor, TheDialogsReadAndWriteTextFilesAndSaySo) {
  testing::TempDir dir;
  const std::string text = "v  \"ok\"\n>\"○Ж\"@\n";
  testing::WriteFile(dir / "prog.txt", text);
  DebugEditor d;
  d.keys.Text("P").Key(kKeyEnter).Text(Utf8ToCp866(dir / "prog.txt")).Key(kKeyEnter);
  d.RunDriver();
  EXPECT_EQ(d.Row(12, 12, 37), "Прочитан как текст (UTF-8)");
  EXPECT_TRUE(d.app->file.TextFile);
  d.keys.Text("PP").Key(kKeyEnter);
  d.RunDriver();
  EXPECT_EQ(d.Row(11, 16, 53), "Путь к файлу (запишется текстом UTF-8)");
  d.keys.Text("PP").Key(kKeyEnter).Text(Utf8ToCp866(dir / "again.txt")).Key(kKeyEnter);
  d.RunDriver();
  EXPECT_EQ(testing::ReadFile(dir / "again.txt"), text);
  // A text that --text refuses is refused with its reason; the grid stays.
  testing::WriteFile(dir / "bad.txt", "ok\nx€\n");
  d.keys.Text("P").Key(kKeyEnter).Text(Utf8ToCp866(dir / "bad.txt")).Key(kKeyEnter);
  d.RunDriver();
  EXPECT_EQ(d.Row(12, 12, 58), "Не загружено, текст: строка 2, столбец 2: симво");  // the rest below
  EXPECT_EQ(d.app->m.Cell(1, 2), '>');
  // A program file stays one.
  Machine other;
  other.Cell(1, 1) = '@';
  testing::WriteFile(dir / "prog.bf", FormatProgram(other.Playfield));
  d.keys.Text("P").Key(kKeyEnter).Text(Utf8ToCp866(dir / "prog.bf")).Key(kKeyEnter);
  d.keys.Text("PP").Key(kKeyEnter);
  d.RunDriver();
  EXPECT_EQ(d.Row(11, 17, 53), "Путь к файлу (запишется файлом проги)");
  EXPECT_EQ(d.app->m.Cell(1, 1), '@');
  EXPECT_FALSE(d.app->file.TextFile);
}

}  // namespace
}  // namespace setkohod
