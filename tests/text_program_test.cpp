// Ordinary text files as programs: line ends, UTF-8 to code page 866, and every way a
// text can fail to fit the grid, with the line and column it fails at.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "files/text_program.h"

namespace setkohod {
namespace {

struct Case {
  const char* name;
  std::string text;
  TextProgramError::Kind kind;
  int line = 0, column = 0;
};

TEST(TextProgram, ErrorsNameTheirPlace) {
  const Case kCases[] = {
      {"empty", "", TextProgramError::None},
      {"LF", "ab\ncd\n", TextProgramError::None},
      {"CR LF", "ab\r\ncd\r\n", TextProgramError::None},
      {"mixed ends, no last end", "ab\r\ncd\nef", TextProgramError::None},
      {"80 characters", std::string(80, 'x') + "\n", TextProgramError::None},
      {"80 Cyrillic characters",
       [] {
         std::string s;
         for (int i = 0; i < 80; ++i) s += "ж";
         return s;
       }(),
       TextProgramError::None},
      {"81 characters", std::string(81, 'x'), TextProgramError::LineTooLong, 1, 81},
      {"81 on line 3", "a\nb\n" + std::string(81, 'x') + "\n", TextProgramError::LineTooLong, 3, 81},
      {"25 lines",
       [] {
         std::string s;
         for (int i = 0; i < 25; ++i) s += "@\n";
         return s;
       }(),
       TextProgramError::None},
      {"26 lines",
       [] {
         std::string s;
         for (int i = 0; i < 26; ++i) s += "@\n";
         return s;
       }(),
       TextProgramError::TooManyLines, 26, 1},
      {"empty lines after 25",
       [] {
         std::string s;
         for (int i = 0; i < 25; ++i) s += "@\n";
         return s + "\n\r\n\n";
       }(),
       TextProgramError::None},
      {"outside code page 866", "ab\nc€d\n", TextProgramError::NotInCodePage, 2, 2},
      {"a C1 control", "a\xC2\x85", TextProgramError::NotInCodePage, 1, 2},
      {"stray continuation byte", "ab\x80", TextProgramError::BadUtf8, 1, 3},
      {"overlong slash", "\xC0\xAF", TextProgramError::BadUtf8, 1, 1},
      {"surrogate", "x\xED\xA0\x80", TextProgramError::BadUtf8, 1, 2},
      {"cut sequence", "x\xD0", TextProgramError::BadUtf8, 1, 2},
      {"cut before LF", "x\xD0\nq", TextProgramError::BadUtf8, 1, 2},
      {"lone CR", "ab\rcd", TextProgramError::LoneCr, 1, 3},
      {"byte order mark", "\xEF\xBB\xBF@", TextProgramError::None},
      // What follows a Ctrl-Z is not read, however it would fail.
      {"Ctrl-Z, then broken UTF-8", "@\x1A\xFF", TextProgramError::None},
      {"Ctrl-Z, then 81 characters", "@\n\x1A" + std::string(81, 'x'), TextProgramError::None},
      {"Ctrl-Z, then 26 lines",
       [] {
         std::string s = "\x1A";
         for (int i = 0; i < 26; ++i) s += "@\n";
         return s;
       }(),
       TextProgramError::None},
      {"Ctrl-Z, then a lone CR", "\x1A\r", TextProgramError::None},
      {"a failure before Ctrl-Z", "\xFF\x1A", TextProgramError::BadUtf8, 1, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Grid grid{};
    grid[0] = 'Q';
    TextProgramError e = ParseTextProgram(c.text, grid);
    EXPECT_EQ(e.kind, c.kind);
    if (e.failed()) {
      EXPECT_EQ(e.line, c.line);
      EXPECT_EQ(e.column, c.column);
      EXPECT_EQ(grid[0], 'Q') << "a failed text leaves the grid";
      EXPECT_FALSE(TextProgramMessage(e).empty());
    }
  }
}

TEST(TextProgram, CellsInCodePage866) {
  Grid grid{};
  grid[5] = 'Q';
  ASSERT_FALSE(ParseTextProgram("\"Жё\",@\r\n\n  v \xE2\x96\x88\n", grid).failed());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(grid.data()), 6), std::string("\"\x86\xF1\",@"));
  EXPECT_EQ(grid[6], 0) << "cells past a line's end are empty";
  for (int x = 1; x <= kFieldWidth; ++x) EXPECT_EQ(grid[CellIndex(x, 2)], 0) << "the empty line";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(grid.data() + CellIndex(1, 3)), 5), std::string("  v \xDB"));
}

// A Ctrl-Z in a cell would end the program file it is saved to: the text ends there
// instead, so what runs from the text is what runs from the file saved of it.
TEST(TextProgram, CtrlZEndsTheTextAsItEndsAProgramFile) {
  const std::string kTexts[] = {
      "v\x1A\n>\"ko\",,@\n",  // the rest of the program after it is not read
      "\"ko\",,@\r\n\x1A",    // a DOS text file's last byte
      "\"ko\",,@\n\x1A\x1A\n",
  };
  for (const std::string& text : kTexts) {
    SCOPED_TRACE(::testing::PrintToString(text));
    Grid grid{};
    ASSERT_FALSE(ParseTextProgram(text, grid).failed());
    for (uint8_t cell : grid) EXPECT_NE(cell, 26);
    EXPECT_EQ(ParseProgram(FormatProgram(grid)), grid) << "saved and loaded, the same grid";
  }
  Grid grid{};
  ParseTextProgram(kTexts[0], grid);
  EXPECT_EQ(grid[0], 'v');
  EXPECT_TRUE(std::all_of(grid.begin() + 1, grid.end(), [](uint8_t b) { return b == 0; }));
  ParseTextProgram(kTexts[1], grid);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(grid.data()), 7), "\"ko\",,@");
}

// Every byte a cell can hold, once each (0 inside a row, after the first cell), in
// four rows with an empty row between the second and the third.
Grid EveryCellByte() {
  Grid g{};
  int at = 0;
  for (int b = 1; b < 256; ++b) {
    if (b == 13 || b == 26) continue;
    if (at == kFieldWidth * 2) at += kFieldWidth;
    g[at++] = static_cast<uint8_t>(b);
    if (b == 100) ++at;  // an empty cell among the others
  }
  return g;
}

TEST(TextProgram, SavedTextHasItsForm) {
  using namespace std::string_literals;
  Grid g{};
  const uint8_t row1[] = {'v', 0, 10, 0x86, 0xFF, ' ', ' '};
  std::copy(std::begin(row1), std::end(row1), g.begin());
  g[CellIndex(1, 3)] = 1;
  g[CellIndex(2, 3)] = 127;
  g[CellIndex(3, 3)] = 9;
  g[CellIndex(80, 3)] = '@';
  // Trailing spaces are cells; trailing empty cells and rows are not written.
  EXPECT_EQ(FormatTextProgram(g), "v\0◙Ж\u00A0  \n\n☺⌂○"s + std::string(76, '\0') + "@\n");
  EXPECT_EQ(FormatTextProgram(Grid{}), "");
  Grid corner{};
  corner[kFieldCells - 1] = '@';
  std::string text = FormatTextProgram(corner);
  EXPECT_EQ(text, std::string(24, '\n') + std::string(79, '\0') + "@\n");
}

// The PC glyphs the screen shows for control bytes, as a saved text holds them, read
// back as their bytes; those of 13 and 26 stay refused, since no cell holds either.
TEST(TextProgram, PcGlyphsReadAsTheirBytes) {
  struct {
    const char* text;
    int byte;  // -1: refused
  } cases[] = {{"☺", 1}, {"◙", 10}, {"○", 9}, {"▼", 31}, {"⌂", 127}, {"§", 21}, {"♪", -1}, {"→", -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Grid grid{};
    TextProgramError e = ParseTextProgram(std::string("x") + c.text, grid);
    if (c.byte < 0) {
      EXPECT_EQ(e.kind, TextProgramError::NotInCodePage);
      EXPECT_EQ(e.column, 2);
    } else {
      ASSERT_FALSE(e.failed());
      EXPECT_EQ(grid[1], c.byte);
    }
  }
}

// Whatever the grid, its saved text reads back to it exactly.
TEST(TextProgram, SavedTextReadsBackToTheSameGrid) {
  std::mt19937 random(20261224);
  std::vector<Grid> grids = {Grid{}, EveryCellByte()};
  for (int n = 0; n < 2000; ++n) {
    Grid g{};
    int empty = static_cast<int>(random() % 101);  // percent of empty cells
    int rows = static_cast<int>(random() % (kFieldHeight + 1));
    for (int i = 0; i < rows * kFieldWidth; ++i) {
      if (static_cast<int>(random() % 100) < empty) continue;
      uint8_t b;
      do b = static_cast<uint8_t>(random());
      while (b == 13 || b == 26);
      g[i] = b;
    }
    grids.push_back(g);
  }
  int lines = 0;
  for (const Grid& g : grids) {
    std::string text = FormatTextProgram(g);
    Grid back{};
    back[0] = 'Q';
    TextProgramError e = ParseTextProgram(text, back);
    ASSERT_FALSE(e.failed()) << TextProgramMessage(e);
    ASSERT_EQ(back, g) << ::testing::PrintToString(text);
    ASSERT_EQ(text.find('\r'), std::string::npos);
    ASSERT_TRUE(text.empty() || text.back() == '\n');
    lines += static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  }
  EXPECT_GT(lines, 1000 * kFieldHeight / 2) << "the grids were not empty";
}

TEST(TextProgram, Messages) {
  Grid grid{};
  EXPECT_EQ(TextProgramMessage(ParseTextProgram("ab\nc€", grid)),
            "строка 2, столбец 2: символа «€» (U+20AC) нет в кодовой странице 866");
  EXPECT_EQ(TextProgramMessage(ParseTextProgram(std::string(81, 'x'), grid)), "строка 1 длиннее 80 символов");
}

}  // namespace
}  // namespace setkohod

namespace setkohod {
namespace {

// A pasted text gives the rows --text gives for the same text (as lines of bytes), and
// takes the lone CR terminals send for a paste's line ends; a refused one leaves the
// lines as they were.
TEST(PastedText, TheSameRowsAsTextAndRefusals) {
  const std::string texts[] = {
      "v \"ok\"\n>\"○Ж\"@\n",  // a saved text
      "\xEF\xBB\xBF"
      "12+.@\r\n\r\n  ☺\r\n",
      "a\n\nb",
      "Привет, ├─┤\n",
      std::string("a\0b\nc", 5),
      "end\x1A"
      "€ after Ctrl-Z",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    Grid grid{};
    ASSERT_FALSE(ParseTextProgram(text, grid).failed());
    std::vector<std::string> lines;
    ASSERT_FALSE(ParsePastedText(text, lines).failed());
    Grid pasted{};
    for (size_t y = 0; y < lines.size(); ++y)
      std::copy(lines[y].begin(), lines[y].end(), pasted.begin() + CellIndex(1, static_cast<int>(y) + 1));
    EXPECT_EQ(pasted, grid);
  }
  std::vector<std::string> lines;
  ASSERT_FALSE(ParsePastedText("ab\rcd\r", lines).failed());
  EXPECT_EQ(lines, (std::vector<std::string>{"ab", "cd"}));
  ASSERT_FALSE(ParsePastedText(std::string(100, 'x') + "\r", lines).failed());  // no limit here
  EXPECT_EQ(lines, std::vector<std::string>{std::string(100, 'x')});
  struct {
    std::string text;
    TextProgramError::Kind kind;
    int line, column;
  } refused[] = {{"ok\r\nx€", TextProgramError::NotInCodePage, 2, 2}, {"ab\xff", TextProgramError::BadUtf8, 1, 3}};
  for (const auto& r : refused) {
    TextProgramError e = ParsePastedText(r.text, lines);
    EXPECT_EQ(e.kind, r.kind);
    EXPECT_EQ(e.line, r.line);
    EXPECT_EQ(e.column, r.column);
    EXPECT_EQ(lines, std::vector<std::string>{std::string(100, 'x')});  // as it was
  }
  EXPECT_TRUE(HasLoneLineFeed("a\r\nb\n"));
  EXPECT_TRUE(HasLoneLineFeed("\n"));
  EXPECT_FALSE(HasLoneLineFeed("a\r\nb\r\n"));
  EXPECT_FALSE(HasLoneLineFeed("a\rb"));
}

}  // namespace
}  // namespace setkohod
