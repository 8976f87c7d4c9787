/*
 * Checks the built-in help: first the stored text, line by line, then the viewer that scrolls it.
 * The fixture starts the program on scripted keys, opens the viewer, and then reads the screen and
 * the scroll position. HelpTop is the line shown on screen row 2, so row r holds line HelpTop + r
 * - 2, down to row 48. A script used with Show has to end in Esc, since nothing there catches the
 * end of the keys.
 */
#include <gtest/gtest.h>

#include <string>

#include "harness.h"
#include "keys/cp866.h"
#include "ui/driver.h"
#include "ui/help.h"

namespace setkohod {
namespace {

using testing::AttrOf;
using testing::Harness;

// Byte lengths of lines 1-130 in code page 866.
constexpr int kLengths[kHelpLines + 1] = {
    0,  0,  65, 61, 23, 0,  -1, -1, -1, -1, -1, -1, -1, -1, -1, 0,  -1, -1, -1, -1, 1,  22, 72, 16, 57, 0,  19,
    24, 23, 23, 22, 64, 62, 41, 48, 23, 0,  24, 0,  39, 46, 24, 0,  43, 4,  75, 44, 75, 40, 0,  15, 0,  32, 75,
    42, 0,  29, 0,  38, 39, 39, 30, 27, 0,  25, 0,  78, 4,  72, 28, 18, 61, 72, 50, 72, 5,  0,  17, 0,  17, 2,
    2,  0,  36, 0,  28, 28, 0,  26, 0,  13, 6,  10, 10, 10, 13, 10, 10, 10, 6,  13, 3,  0,  49, 0,  28, 28, 17,
    17, 17, 17, 17, 7,  0,  42, 15, -1, 0,  0,  7,  34, 49, 51, 52, 51, 50, 49, 49, 49, 49, 49,
};

struct Help : ::testing::Test {
  Harness h;
  void SetUp() override { StartUp(*h.app); }
  // Converted to UTF-8 so that it compares with the literals below; a Cyrillic letter then takes
  // two bytes, so sizes and offsets differ from those in HelpText.
  std::string Line(int k) { return Cp866ToUtf8(h.app->help.HelpText[k]); }
  // The viewer as the menu opens it, its last key kept as the program's.
  void Show() { h.app->editor.LastKey = ShowHelp(h.con, h.app->help, h.app->windows); }
};

TEST_F(Help, EveryLineHasItsLength) {
  size_t longest = 0;
  for (int k = 1; k <= kHelpLines; ++k) {
    const std::string& line = h.app->help.HelpText[k];
    if (kLengths[k] >= 0) {
      EXPECT_EQ(line.size(), static_cast<size_t>(kLengths[k])) << "line " << k;
    }
    EXPECT_LE(line.size(), 78u) << "line " << k;
    longest = std::max(longest, line.size());
  }
  EXPECT_EQ(longest, 78u);
  for (int k = 6; k <= 19; ++k) EXPECT_EQ(h.app->help.HelpText[k].empty(), k == 15) << "line " << k;
}

TEST_F(Help, LinesGivenWordForWord) {
  EXPECT_EQ(Line(2), "Сеткоход это интерпретатор языка Befunge. Имеет удобный интерфейс");
  EXPECT_EQ(Line(20), " ");
  EXPECT_EQ(Line(23), "ASCII-символом. ");
  EXPECT_EQ(Line(34), "      # Пропустить следующую ячейку (\"трамплин\")");
  EXPECT_EQ(Line(40), "      \\ Обменять местами вершину и подвершину ");
  EXPECT_EQ(Line(66), "      ! Отрицание: нуль на вершине заменяется на 1, ненулевое значение - на 0 ");
  EXPECT_EQ(Line(68), "      ' Сравнение \"больше, чем\": если подвершина больше вершины, в стек ");
  EXPECT_EQ(Line(83), "Программа, печатающая лHello World!:");
  EXPECT_EQ(Line(86), "@,,,,,,,,,,,,\"Hello World!\"<");
  EXPECT_EQ(Line(105), "62*1+v>01p001>+v>\\:02p\\:02gv");
  EXPECT_EQ(Line(109), "        v 0,\" \"<0");
  EXPECT_EQ(Line(115), "Тихозвон, 2011.");
  EXPECT_EQ(Line(116), "      https://esolangs.org/wiki/Befunge");
  EXPECT_EQ(Line(119), "       ");
  // The ending is measured in UTF-8, 20 bytes here. The next check reads the raw line, where it is
  // the last 11 of 49 bytes and so starts at offset 38.
  EXPECT_EQ(Line(121).substr(Line(121).size() - std::string("Моя собака ").size()), "Моя собака ");
  EXPECT_EQ(h.app->help.HelpText[121].substr(38), std::string(Cp866("Моя собака ")));
  EXPECT_EQ(h.app->help.HelpText[128].substr(7, 5), std::string(Cp866("Это я")));
}

TEST_F(Help, FirstPageAndItsColours) {
  h.keys.Key(27);
  Show();
  EXPECT_EQ(h.Row(1, 31, 36), "Помощь");
  EXPECT_EQ(h.Row(2, 2, 79), std::string(78, ' '));  // line 0
  EXPECT_EQ(h.Row(3, 2, 79), std::string(78, ' '));  // line 1
  EXPECT_EQ(h.Row(4, 2, 66), Line(2));
  EXPECT_EQ(h.Row(48, 2, 45), Line(46));
  EXPECT_EQ(h.Attr(2, 4), AttrOf(15, 1));
  EXPECT_EQ(
      h.Row(49, 1, 80), "╚" + [] {
        std::string s;
        for (int i = 0; i < 78; ++i) s += "═";
        return s;
      }() + "╝");
}

TEST_F(Help, ScrollsBetweenTheFirstAndTheLastPage) {
  h.keys.Extended(72);  // Up at the top only redraws
  for (int i = 0; i < 100; ++i) h.keys.Extended(80);
  h.keys.Key(27);
  Show();
  // A page shows 47 lines, so the last one starts at 130 - 46 = 84 and the remaining presses of
  // the 100 change nothing.
  EXPECT_EQ(h.app->help.HelpTop, 84);
  EXPECT_EQ(h.Row(48, 2, 50), Line(130));
  EXPECT_EQ(h.Row(49, 1, 1), "╚");  // the page ends above the frame
  EXPECT_EQ(h.Row(50, 1, 80), std::string(80, ' '));
}

// Scribbles on the page whenever keys are looked for, and counts the looks that find
// the page drawn again since the last scribble.
struct ScribblingBackend : ScriptedBackend {
  // Has to be set before the first Poll, which dereferences it. The console is built on the
  // backend, so its screen exists only afterwards.
  Screen* screen = nullptr;
  int redrawn = 0;
  PollResult Poll(KeyQueue& keys, int timeoutMs) override {
    // Anything but Z means the cell was drawn over since the last look; this holds as long as the
    // page itself has no Z there.
    if (screen->At(10, 20).ch != 'Z') ++redrawn;
    screen->At(10, 20).ch = 'Z';
    return ScriptedBackend::Poll(keys, timeoutMs);
  }
};

TEST(HelpViewer, EveryKeyCodeRedrawsThePage) {
  ScribblingBackend keys;
  Console con(keys, kEveryCheck);
  keys.screen = &con.screen;
  auto app = std::make_unique<App>(con);
  StartUp(*app);
  keys.Key(0).Key(80).Key('x').Key(27);  // an extended key's 0 and scan code, x, Esc
  app->editor.LastKey = ShowHelp(con, app->help, app->windows);
  // The codes 0, 80 and x give three redraws after the first drawing, 1 + 3 = 4. Only 80 scrolls,
  // hence a HelpTop of 1.
  EXPECT_EQ(keys.redrawn, 4);  // the first page, then once after each code but Esc
  EXPECT_EQ(app->editor.LastKey, 27);
  EXPECT_EQ(app->help.HelpTop, 1);
}

TEST_F(Help, CapitalHAndPScroll) {
  // P is 80 and H is 72 in ASCII, the same numbers as the scan codes of Down and Up: three down
  // and one up leave 2.
  h.keys.Text("PPPH").Key(27);
  Show();
  EXPECT_EQ(h.app->help.HelpTop, 2);
}

TEST_F(Help, ThePageIsKeptBetweenVisits) {
  h.keys.Text("PPPP").Key(13);  // "[ ] Помошь" from the menu
  for (int i = 0; i < 10; ++i) h.keys.Extended(80);
  h.keys.Key(27).Text("PPPP").Key(13);  // and again
  // The second visit gets no Esc, so the keys run out inside the viewer and its page is still on
  // the screen for the row checks.
  h.RunDriver();
  EXPECT_EQ(h.app->help.HelpTop, 10);
  EXPECT_EQ(h.app->editor.LastKey, 27);  // the Esc that left the help
  EXPECT_EQ(h.Row(2, 2, 1 + static_cast<int>(h.app->help.HelpText[10].size())), Line(10));
  EXPECT_EQ(h.Row(48, 2, 1 + static_cast<int>(h.app->help.HelpText[56].size())), Line(56));
}

TEST_F(Help, TheLongestLineFillsThePageAndTheFrameStays) {
  for (int i = 0; i < 64; ++i) h.keys.Extended(80);  // line 66 on row 4
  h.keys.Key(27);
  Show();
  EXPECT_EQ(h.Row(4, 2, 79), Line(66));
  EXPECT_EQ(h.Row(4, 80, 80), "║");
  EXPECT_EQ(h.Row(4, 1, 1), "║");
  // The mask keeps only the background bits, so one check covers the text and both frame columns.
  for (int x = 1; x <= 80; ++x) EXPECT_EQ(h.Attr(x, 4) & 0x70, 0x10) << x;
  EXPECT_EQ(h.Attr(2, 4), AttrOf(15, 1));
}

}  // namespace
}  // namespace setkohod
