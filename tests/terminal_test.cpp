#include <gtest/gtest.h>
#include <ncursesw/curses.h>

#include <set>
#include <string>
#include <vector>

#include "console/cp866.h"
#include "console/terminal_backend.h"

namespace setkohod {
namespace {

TEST(Cp866, EveryByteSurvivesTheRoundTrip) {
  std::set<char32_t> glyphs;
  for (int b = 0; b < 256; ++b) {
    char32_t glyph = kCp866ToUnicode[b];
    if (b >= 128) {
      EXPECT_EQ(UnicodeToCp866(glyph), b) << b;
      std::string utf8 = Cp866ToUtf8(std::string(1, static_cast<char>(b)));
      EXPECT_EQ(Utf8ToCp866(utf8), std::string(1, static_cast<char>(b))) << b;
    } else {
      EXPECT_EQ(UnicodeToCp866(static_cast<char32_t>(b)), b) << b;
    }
    if (b != 0) glyphs.insert(glyph);  // 0 and 32 both show blank
  }
  EXPECT_EQ(glyphs.size(), 255u);
}

TEST(Cp866, KnownGlyphs) {
  EXPECT_EQ(kCp866ToUnicode[0], U' ');
  EXPECT_EQ(kCp866ToUnicode[1], U'☺');
  EXPECT_EQ(kCp866ToUnicode[24], U'↑');
  EXPECT_EQ(kCp866ToUnicode[25], U'↓');
  EXPECT_EQ(kCp866ToUnicode[127], U'⌂');
  EXPECT_EQ(kCp866ToUnicode[128], U'А');
  EXPECT_EQ(kCp866ToUnicode[144], U'Р');
  EXPECT_EQ(kCp866ToUnicode[175], U'п');
  EXPECT_EQ(kCp866ToUnicode[186], U'║');
  EXPECT_EQ(kCp866ToUnicode[201], U'╔');
  EXPECT_EQ(kCp866ToUnicode[205], U'═');
  EXPECT_EQ(kCp866ToUnicode[224], U'р');
  EXPECT_EQ(kCp866ToUnicode[240], U'Ё');
  EXPECT_EQ(kCp866ToUnicode[241], U'ё');
  EXPECT_EQ(Cp866ToUtf8(std::string(Cp866("Привет, мир!"))), "Привет, мир!");
}

TEST(TerminalKeys, CursesKeysBecomeDosCodes) {
  struct {
    int key;
    std::vector<uint8_t> want;
  } cases[] = {
      {KEY_UP, {0, 72}},     {KEY_DOWN, {0, 80}},    {KEY_LEFT, {0, 75}},   {KEY_RIGHT, {0, 77}},
      {KEY_F(1), {0, 59}},   {KEY_F(8), {0, 66}},    {KEY_F(9), {0, 67}},   {KEY_F(10), {0, 68}},
      {KEY_F(11), {0, 133}}, {KEY_F(12), {0, 134}},  {KEY_HOME, {0, 71}},   {KEY_END, {0, 79}},
      {KEY_PPAGE, {0, 73}},  {KEY_NPAGE, {0, 81}},   {KEY_IC, {0, 82}},     {KEY_DC, {0, 83}},
      {KEY_BACKSPACE, {8}},  {KEY_ENTER, {13}},      {KEY_MOUSE, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(TranslateCursesInput(true, c.key).codes, c.want) << c.key;
}

TEST(TerminalKeys, CharactersBecomeCodePage866Bytes) {
  struct {
    char32_t ch;
    std::vector<uint8_t> want;
  } cases[] = {
      {U'a', {'a'}},  {U'H', {'H'}},  {U'\r', {13}},  {U'\n', {13}},  {127, {8}},   {8, {8}},
      {9, {9}},       {27, {27}},     {1, {1}},       {U'А', {128}},  {U'я', {239}}, {U'ё', {241}},
      {U'€', {}},     {U'日', {}},
  };
  for (const auto& c : cases) EXPECT_EQ(TranslateCursesInput(false, c.ch).codes, c.want) << int(c.ch);
  EXPECT_TRUE(TranslateCursesInput(false, 3).ctrlBreak);
}

TEST(TerminalColors, DosNumbersMapToCursesColors) {
  EXPECT_EQ(DosToCursesColor(0), COLOR_BLACK);
  EXPECT_EQ(DosToCursesColor(1), COLOR_BLUE);
  EXPECT_EQ(DosToCursesColor(2), COLOR_GREEN);
  EXPECT_EQ(DosToCursesColor(6), COLOR_YELLOW);  // brown shows as dark yellow
  EXPECT_EQ(DosToCursesColor(7), COLOR_WHITE);
  EXPECT_EQ(DosToCursesColor(10), COLOR_GREEN + 8);
  EXPECT_EQ(DosToCursesColor(14), COLOR_YELLOW + 8);
  EXPECT_EQ(DosToCursesColor(15), COLOR_WHITE + 8);
}

}  // namespace
}  // namespace setkohod
