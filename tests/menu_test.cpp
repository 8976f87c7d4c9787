/*
 * Drives the whole program with scripted keys and compares the main menu with a screen built by
 * hand, then checks the start-up state and what the menu items do to the grid. A run ends either
 * with the program's exit code or with -1 when the keys run out; the screen keeps its last state
 * and is read after that. The marker starts on item 1 at each visit, so a script has to count its
 * moves from there.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "ui/driver.h"

namespace setkohod {
namespace {

using testing::AttrOf;
using testing::Harness;

// Takes a string, not a char, because a box-drawing character is several bytes in UTF-8.
std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The 50 rows right after start-up, with the marker on item n.
std::vector<std::string> MenuScreen(int n) {
  // One row more than the screen has, so that rows[y] is screen row y; rows[0] is not compared.
  std::vector<std::string> rows(51, std::string(80, ' '));
  const char* items[] = {"[ ] Работать",    "[ ] Загрузить прогу", "[ ] Сохранить прогу",
                         "[ ] Новая прога", "[ ] Помошь",          "[ ] Выход"};
  const std::string pad14(14, ' '), pad25(25, ' ');
  // The widths add up to the screen: 14 + 1 + 39 + 1 + 25 = 80, with 9 + 14 + 7 + 9 = 39 between
  // the corners.
  rows[5] = pad14 + "╔" + Repeat("═", 9) + "СЕТКОХОД 1.0.1" + Repeat("═", 7) + "[↓][↑][X]" + "╗" + pad25;
  for (int y = 6; y <= 19; ++y) {
    std::string inside(39, ' ');
    rows[y] = pad14 + "║" + inside + "║" + pad25;
  }
  for (int i = 0; i < 6; ++i) {
    std::string item = items[i];
    if (i + 1 == n) item[1] = '*';
    std::string inside = std::string(6, ' ') + item;
    int width = 0;  // pad by characters, not bytes
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so only the others are counted.
    for (unsigned char ch : inside) width += (ch & 0xC0) != 0x80;
    inside += std::string(39 - width, ' ');
    // Items stand on every second row: item 1 on row 8, item 6 on row 18. Their marker is in
    // column 14 + 1 + 6 + 2 = 23.
    rows[8 + 2 * i] = pad14 + "║" + inside + "║" + pad25;
  }
  rows[20] = pad14 + "╚" + Repeat("═", 39) + "╝" + pad25;
  rows[26] = "╔" + Repeat("═", 78) + "╗";
  rows[27] = "║" + std::string(78, ' ') + "║";
  rows[28] = "╚" + Repeat("═", 78) + "╝";
  return rows;
}

void ExpectMenu(Harness& h, int n) {
  auto want = MenuScreen(n);
  for (int y = 1; y <= 50; ++y) EXPECT_EQ(h.Row(y), want[y]) << "row " << y;
  for (int y = 1; y <= 50; ++y)
    for (int x = 1; x <= 80; ++x) {
      bool inBox = x >= 15 && x <= 55 && y >= 5 && y <= 20;
      if (!inBox) {
        ASSERT_EQ(h.Attr(x, y), AttrOf(7, 0)) << x << "," << y;
      } else if (h.Byte(x, y) != ' ') {
        ASSERT_EQ(h.Attr(x, y), AttrOf(15, 1)) << x << "," << y;
      } else {  // the fill keeps the caller's foreground; only its blue shows
        ASSERT_EQ(h.Attr(x, y) & 0x70, 0x10) << x << "," << y;
      }
    }
  EXPECT_EQ(h.screen().cursorX, 1);
  EXPECT_EQ(h.screen().cursorY, 1);
}

TEST(MainMenu, ScreenAfterStartUp) {
  Harness h;
  EXPECT_EQ(h.RunDriver(), -1);
  ExpectMenu(h, 1);
  EXPECT_EQ(h.keys.lastFrame.At(23, 8).ch, '*');  // shown before the first key is awaited
}

TEST(MainMenu, UpOnTheFirstItemSelectsTheSixth) {
  Harness h;
  h.keys.Extended(72);
  h.RunDriver();
  ExpectMenu(h, 6);
}

TEST(MainMenu, DownOnTheSixthSelectsTheFirst) {
  Harness h;
  h.keys.Extended(72).Extended(80);
  h.RunDriver();
  ExpectMenu(h, 1);
}

TEST(MainMenu, KeysThatMoveAndKeysThatDoNot) {
  struct {
    std::string keys;
    // Moves wrap at both ends, so six times P returns to item 1. Small letters and Esc do not move
    // the marker.
    int want;
  } cases[] = {
      {"P", 2}, {"PP", 3}, {"H", 6}, {"HH", 5}, {"hp\x1b", 1}, {"PPPPPP", 1}, {"x", 1},
  };
  for (const auto& c : cases) {
    Harness h;
    h.keys.Text(c.keys);
    h.RunDriver();
    ExpectMenu(h, c.want);
  }
}

TEST(MainMenu, ExitEndsWithStatusZeroAndLeavesTheMenu) {
  Harness h;
  h.keys.Extended(72).Key(13);
  EXPECT_EQ(h.RunDriver(), 0);
  ExpectMenu(h, 6);
}

TEST(MainMenu, EveryVisitStartsOnTheFirstItem) {
  Harness h;
  // Help, leave it, and the menu comes back with the marker on the first item.
  h.keys.Text("PPPP").Key(13).Key(27);
  h.RunDriver();
  // Help is item 5 on row 16; a marker kept from the last visit would be there and not on row 8.
  EXPECT_EQ(h.Byte(23, 8), '*');
  EXPECT_EQ(h.Byte(23, 16), ' ');
}

TEST(Driver, FrameLeavesTheCursorBelowIt) {
  Harness h;
  StartUp(*h.app);
  EXPECT_EQ(h.screen().cursorX, 1);
  EXPECT_EQ(h.screen().cursorY, 29);
  EXPECT_EQ(h.screen().textAttr & 0x0F, 7);
  // Typing starts at this cell, which the two tests below rely on.
  EXPECT_EQ(h.app->editor.CursorX, 12);
  EXPECT_EQ(h.app->editor.CursorY, 5);
  EXPECT_EQ(h.app->m.IpX, 12);
  EXPECT_EQ(h.app->m.IpY, 5);
  EXPECT_EQ(h.app->windows.BoxColor, 1);
}

TEST(Driver, NewProgramEmptiesTheGridWithoutAsking) {
  Harness h;
  h.app->m.Cell(3, 3) = 'x';
  h.app->m.Cell(80, 25) = 'y';
  // Three moves down from item 1 reach item 4.
  h.keys.Text("PPP").Key(13);  // "[ ] Новая прога", then the editor waits
  h.RunDriver();
  for (uint8_t b : h.app->m.Playfield) ASSERT_EQ(b, 0);
  EXPECT_EQ(h.Row(3, 1, 5), "     ");
  EXPECT_EQ(h.Attr(12, 5), AttrOf(14, 6));  // the editor's cursor where it was
}

TEST(Driver, AfterHelpTheGridAreaIsBlankAndTheProgramKept) {
  Harness h;
  h.keys.Key(13).Text("abc").Extended(66);  // type a program, back to the menu
  h.keys.Text("PPPP").Key(13).Key(27);      // help and out
  h.RunDriver();
  // The menu box starts in column 15, so the "a" typed in column 12 of this row would show here if
  // the grid were drawn.
  EXPECT_EQ(h.Row(5, 1, 14), std::string(14, ' '));
  EXPECT_EQ(h.app->m.Cell(12, 5), 'a');
  EXPECT_EQ(h.Row(26, 1, 1), "╔");
}

}  // namespace
}  // namespace setkohod
