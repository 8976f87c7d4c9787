/*
 * Checks the text screen, the keyboard reader and the line, field and number inputs of the console
 * without a real terminal. Screen tests call the screen functions directly on a Screen value and
 * read its cells and cursor back. Input tests queue keys in a ScriptedBackend, call a console read
 * that takes them through the Console built on it, then compare the result, the echoed cells and
 * the scripted clock or frames. Keys must be queued before the read, because a script that runs
 * dry ends the read with ScriptEnded. Coordinates are 1-based on a grid 80 wide and 50 high.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/scripted_backend.h"
#include "keys/key_codes.h"

namespace setkohod {
namespace {

// One run of bytes written from (x, y) on a cleared screen, with the cursor position and bell
// count expected afterwards.
struct PutCase {
  const char* name;
  int x, y;
  std::vector<uint8_t> bytes;
  int wantX, wantY;
  uint32_t wantBells;
};

TEST(Screen, PerByteOutputRules) {
  const PutCase cases[] = {
      {"letter", 1, 1, {'A'}, 2, 1, 0},
      {"wrap after column 80", 80, 1, {'A'}, 1, 2, 0},
      {"bell leaves the cursor", 5, 5, {7}, 5, 5, 1},
      {"backspace moves left without erasing", 5, 5, {8}, 4, 5, 0},
      {"backspace stops at column 1", 1, 5, {8}, 1, 5, 0},
      {"line feed keeps the column", 5, 5, {10}, 5, 6, 0},
      {"carriage return", 5, 5, {13}, 1, 5, 0},
      {"zero is drawn", 5, 5, {0}, 6, 5, 0},
      {"new line", 5, 5, {13, 10}, 1, 6, 0},
  };
  for (const PutCase& c : cases) {
    SCOPED_TRACE(c.name);
    Screen s;
    ScreenClear(s);
    ScreenGoto(s, c.x, c.y);
    for (uint8_t b : c.bytes) ScreenPutChar(s, b);
    EXPECT_EQ(s.cursorX, c.wantX);
    EXPECT_EQ(s.cursorY, c.wantY);
    EXPECT_EQ(s.bells, c.wantBells);
    // Only the starting cell is checked. A lone byte other than 7, 8, 10 and 13 must appear there,
    // 0 included, so the zero case expects ch 0 and not a space. The CR LF case has two bytes and
    // must leave the cell blank.
    bool drawn = c.bytes.size() == 1 && c.bytes[0] != 7 && c.bytes[0] != 8 && c.bytes[0] != 10 && c.bytes[0] != 13;
    EXPECT_EQ(s.At(c.x, c.y).ch, drawn ? c.bytes[0] : ' ');
  }
}

// Follows two marks through two scrolls. The write at (80, 50) wraps and scrolls once, so 'S' goes
// from row 2 to row 1 and 'Z' from row 50 to row 49; the line feed then takes 'Z' to row 48.
TEST(Screen, WritingAtTheLastCellScrollsWithTheNewRowInTextAttr) {
  Screen s;
  ScreenClear(s);
  ScreenGoto(s, 1, 1);
  ScreenPutChar(s, 'T');  // row 1 will scroll away
  ScreenGoto(s, 1, 2);
  ScreenPutChar(s, 'S');
  // Set only after the earlier writes, so the blank row that scrolls in must take its colour from
  // textAttr as it stands at that moment.
  s.textAttr = 0x1F;
  ScreenGoto(s, 80, 50);
  ScreenPutChar(s, 'Z');
  EXPECT_EQ(s.cursorX, 1);
  EXPECT_EQ(s.cursorY, 50);
  EXPECT_EQ(s.At(1, 1).ch, 'S');
  EXPECT_EQ(s.At(80, 49).ch, 'Z');
  for (int x = 1; x <= 80; ++x) EXPECT_EQ(s.At(x, 50), (ScreenCell{' ', 0x1F}));
  ScreenGoto(s, 7, 50);
  ScreenPutChar(s, 10);  // a line feed on row 50 scrolls too
  EXPECT_EQ(s.At(80, 48).ch, 'Z');
  EXPECT_EQ(s.cursorX, 7);
  EXPECT_EQ(s.cursorY, 50);
}

// The foreground setter replaces the low four bits and turns bit 4 of k into the top bit: 0x07
// with 16 gives 0x80, and 0x8F with 7 gives 0x07, the top bit cleared again. The background setter
// uses only the low three bits of k and leaves the top bit alone: 0x8E with 6 gives 0xEE, and 9
// acts as 1.
TEST(Screen, AttributeSettersAndGoto) {
  struct {
    uint8_t start;
    bool foreground;
    int k;
    uint8_t want;
  } cases[] = {
      {0x00, true, 14, 0x0E}, {0x6E, true, 10, 0x6A}, {0x07, true, 16, 0x80},
      {0x07, true, 31, 0x8F}, {0x8F, true, 7, 0x07},  {0x07, false, 1, 0x17},
      {0x8E, false, 6, 0xEE}, {0x1F, false, 9, 0x1F}, {0x7F, false, 0, 0x0F},
  };
  for (const auto& c : cases) {
    Screen s;
    s.textAttr = c.start;
    if (c.foreground)
      ScreenSetForeground(s, c.k);
    else
      ScreenSetBackground(s, c.k);
    EXPECT_EQ(s.textAttr, c.want) << "start " << int(c.start) << " k " << c.k;
  }
  Screen s;
  ScreenGoto(s, 10, 20);
  // A position outside the grid is ignored whole, not clamped: (-3, 70) must leave (10, 20), not
  // move to (1, 50).
  for (auto [x, y] : {std::pair{0, 1}, {81, 1}, {1, 0}, {1, 51}, {-3, 70}}) ScreenGoto(s, x, y);
  EXPECT_EQ(s.cursorX, 10);
  EXPECT_EQ(s.cursorY, 20);
  ScreenGoto(s, 80, 50);
  EXPECT_EQ(s.cursorX, 80);
  EXPECT_EQ(s.cursorY, 50);
}

// The console is built from the backend, so keys has to be declared before con: members are
// constructed in declaration order and destroyed in reverse.
struct Fixture : ::testing::Test {
  ScriptedBackend keys;
  Console con{keys, kEveryCheck};
};

using ReadLineTest = Fixture;

TEST_F(ReadLineTest, EditingKeys) {
  struct Case {
    const char* name;
    const char* previous;   // a line read before, whose bytes stay behind
    std::vector<int> keys;  // negative: an extended key with that scan code
    std::string want;
  };
  // Bytes of the previous line stay stored past the end of the new one, and Ctrl-D and Ctrl-F read
  // on from the current length. After "hello", typing "ab" overwrites the first two bytes, so
  // Ctrl-F adds "llo" and gives "abllo". In the extended key case -75 sends scan code 75, which is
  // 'K'.
  const Case cases[] = {
      {"plain", "", {'a', 'b', 'c'}, "abc"},
      {"backspace", "", {'a', 'b', 'c', 8, 'd'}, "abd"},
      {"ctrl-s erases too", "", {'a', 'b', 'c', 19}, "ab"},
      {"esc erases all", "", {'a', 'b', 'c', 27, 'x'}, "x"},
      {"ctrl-a erases all", "", {'a', 'b', 'c', 1}, ""},
      {"erasing an empty line", "", {8, 8, 'q'}, "q"},
      {"extended key adds its scan code", "", {'a', -75}, "aK"},
      {"tab and other control bytes are ignored", "", {'a', 9, 2, 'b'}, "ab"},
      {"ctrl-d brings back one byte of the last line", "hello", {4, 4}, "he"},
      {"ctrl-f brings back the rest of the last line", "hello", {'a', 'b', 6}, "abllo"},
      {"erased bytes come back", "", {'a', 'b', 'c', 8, 8, 4}, "ab"},
      {"nothing beyond what was stored", "", {'a', 6, 4, 'z'}, "az"},
      {"cyrillic bytes", "", {0xAF, 0xE0, 0xA8}, "\xAF\xE0\xA8"},
  };
  // Both line inputs edit alike; the field is read as "&" reads it.
  for (bool field : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (field ? ", field" : ", line"));
      ScriptedBackend script;
      Console console(script, kEveryCheck);
      // The earlier line goes through the same console, since the stored bytes live there; a new
      // console would have nothing to bring back.
      if (*c.previous) {
        script.Text(c.previous).Key(13);
        ConsoleReadLine(console);
      }
      for (int k : c.keys) k < 0 ? script.Extended(static_cast<uint8_t>(-k)) : script.Key(static_cast<uint8_t>(k));
      script.Key(13);
      ConsoleGoto(console, 75, 27);
      // A field can return no line at all, so "(none)" stands in for it and cannot pass for the
      // empty string that Ctrl-A followed by Enter must give.
      EXPECT_EQ(field ? ConsoleReadField(console, 5).value_or("(none)") : ConsoleReadLine(console), c.want);
    }
}

// The field at (75, 27), five wide, as "&" uses it: whatever is typed, nothing outside
// it changes, the cursor stays in it, and it shows the end of the line.
TEST_F(ReadLineTest, FieldNeverLeavesItsPlace) {
  struct Case {
    const char* name;
    std::string typed;
    const char* shown;  // columns 75-79 once typed
    int cursorX;
  };
  // One of the five columns is kept for the cursor, so at most four bytes show. Ten letters show
  // "ghij" with the cursor at 79; six letters less three erased show "abc" with the cursor at 75 +
  // 3 = 78.
  const Case cases[] = {
      {"nothing", "", "     ", 75},
      {"short", "12", "12   ", 77},
      {"four fit with the cursor", "1234", "1234 ", 79},
      {"longer: its end", "abcdefghij", "ghij ", 79},
      {"erased back to short", std::string("abcdef") + "\b\b\b", "abc  ", 78},
      {"126 and more", std::string(130, 'x'), "xxxx ", 79},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedBackend script;
    Console console(script, kEveryCheck);
    // Filling the screen with a mark that no case types makes a stray write show up in the count
    // below.
    for (int y = 1; y <= 50; ++y)
      for (int x = 1; x <= 80; ++x) console.screen.At(x, y).ch = '#';
    ConsoleGoto(console, 75, 27);
    script.Text(c.typed);  // "\b" is Backspace
    // No Enter is queued, so the read runs out of keys and throws. That leaves the field as it
    // looks in the middle of editing, which is the state to check.
    try {
      ConsoleReadField(console, 5);
    } catch (const ScriptEnded&) {
    }
    std::string row;
    for (int x = 75; x <= 79; ++x) row += static_cast<char>(console.screen.At(x, 27).ch);
    EXPECT_EQ(row, c.shown);
    EXPECT_EQ(console.screen.cursorX, c.cursorX);
    EXPECT_EQ(console.screen.cursorY, 27);
    int changed = 0;
    for (int y = 1; y <= 50; ++y)
      for (int x = 1; x <= 80; ++x) changed += console.screen.At(x, y).ch != '#' && !(y == 27 && x >= 75 && x <= 79);
    EXPECT_EQ(changed, 0);
  }
}

TEST_F(ReadLineTest, FieldEndsWithoutMovingOnAndEscOnAnEmptyLineGivesNoLine) {
  ConsoleGoto(con, 75, 27);
  keys.Text(std::string(130, '7')).Key(13);
  // The four bytes past 126 are dropped, yet Enter still ends the input.
  EXPECT_EQ(ConsoleReadField(con, 5), std::string(126, '7'));
  // Unlike ConsoleReadLine, whose Enter echoes CR LF, the field leaves the cursor on its row.
  EXPECT_EQ(con.screen.cursorY, 27);
  ConsoleGoto(con, 75, 27);
  keys.Text("12").Key(27).Key(27);  // the first Esc erases, the second gives up
  EXPECT_EQ(ConsoleReadField(con, 5), std::nullopt);
}

TEST_F(ReadLineTest, EchoesAndLimitsTo126Bytes) {
  ConsoleGoto(con, 10, 3);
  keys.Text("abc").Key(8).Key(13);
  EXPECT_EQ(ConsoleReadLine(con), "ab");
  EXPECT_EQ(con.screen.At(10, 3).ch, 'a');
  EXPECT_EQ(con.screen.At(11, 3).ch, 'b');
  EXPECT_EQ(con.screen.At(12, 3).ch, ' ');  // erased with 8, space, 8
  EXPECT_EQ(con.screen.cursorX, 1);         // Enter echoes CR LF
  EXPECT_EQ(con.screen.cursorY, 4);

  keys.Text(std::string(130, 'x')).Key(13);
  EXPECT_EQ(ConsoleReadLine(con), std::string(126, 'x'));
}

// The whole word must be a number, or there is no value. Decimal words must fit a signed 32-bit
// integer, while "$" words may use all 32 bits and are taken as two's complement, so "$FFFFFFFF"
// is -1. A sign cannot be combined with "$".
TEST(ReadInteger, Words) {
  struct {
    const char* word;
    std::optional<int32_t> want;
  } cases[] = {
      {"42", 42},
      {"+5", 5},
      {"-17", -17},
      {"0", 0},
      {"007", 7},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"$FF", 255},
      {"$ff", 255},
      {"$7FFFFFFF", 2147483647},
      {"$FFFFFFFF", -1},
      {"$100000000", std::nullopt},
      {"$", std::nullopt},
      {"$G", std::nullopt},
      {"-$5", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"abc", std::nullopt},
      {"12abc", std::nullopt},
      {"1.5", std::nullopt},
      {"000000000000000000000000000000001", std::nullopt},  // 33 bytes: longer than a word may be
  };
  for (const auto& c : cases) EXPECT_EQ(ParseIntegerWord(c.word), c.want) << c.word;
}

TEST_F(Fixture, ReadIntegerSkipsBlankLinesAndDiscardsTheRest) {
  keys.Key(13).Text("   ").Key(13).Text("  300 and more").Key(13);
  EXPECT_EQ(ConsoleReadInteger(con), 300);
  keys.Text("x1").Key(13);
  EXPECT_EQ(ConsoleReadInteger(con), std::nullopt);
  keys.Text("$1F 5").Key(13);
  // Getting 31 also shows that the tail of the "300 and more" line was thrown away; otherwise
  // "and" and "more" would have been taken by these two reads.
  EXPECT_EQ(ConsoleReadInteger(con), 31);
  // A word longer than 32 bytes is read from its first 32.
  auto Zeros = [](const char* before, size_t n, const char* after) {
    return std::string(before).append(n, '0').append(after);
  };
  // The limit counts from the first byte that is not a blank, sign or "$" included. In the third
  // line "-" and 30 zeros make 31 bytes, "4" is the 32nd and "5" is cut off, giving -4. In the
  // last line the 32nd byte is "x", so the word is no number.
  const std::pair<std::string, std::optional<int32_t>> longWords[] = {
      {Zeros("", 32, "7"), 0},
      {Zeros("", 31, "12"), 1},
      {Zeros("  -", 30, "45 6"), -4},
      {Zeros("$", 30, "AB"), 10},
      {Zeros("", 31, "x1"), std::nullopt},
  };
  // All lines go through one console, so the cut-off end of a word must not leak into the next
  // read: the "7" left from the first line would otherwise spoil the 1 expected from the second.
  for (const auto& [line, want] : longWords) {
    keys.Text(line).Key(13);
    EXPECT_EQ(ConsoleReadInteger(con), want) << line;
  }
}

TEST_F(Fixture, ExtendedKeysArriveAsZeroThenScanCode) {
  keys.Extended(72).Key('a');
  EXPECT_TRUE(ConsolePoll(con));
  EXPECT_EQ(ConsoleReadKey(con), 0);
  EXPECT_TRUE(ConsolePoll(con));  // the pending scan code counts as a waiting key
  EXPECT_EQ(ConsoleReadKey(con), 72);
  EXPECT_EQ(ConsoleReadKey(con), 'a');
  EXPECT_FALSE(ConsolePoll(con));
}

TEST(KeyNames, NamedKeysCharactersAndTheRest) {
  // Scan codes without a name fall back to their number. Control characters without a name of
  // their own show as Ctrl- and the character 64 higher, so 0 is "Ctrl-@" and 19 is "Ctrl-S". Byte
  // 0x86 is a code page 866 letter, printed here as UTF-8.
  const std::pair<Key, const char*> cases[] = {
      {Key::Scan(kScanUp), "Up"},
      {Key::Scan(kScanDown), "Down"},
      {Key::Scan(kScanPageDown), "PageDown"},
      {Key::Scan(kScanShiftTab), "Shift-Tab"},
      {Key::Scan(kScanDelete), "Delete"},
      {Key::Scan(kScanF1), "F1"},
      {Key::Scan(kScanF9), "F9"},
      {Key::Scan(kScanF10), "F10"},
      {Key::Scan(kScanF12), "F12"},
      {Key::Scan(61), "F3"},
      {Key::Scan(120), "scan 120"},
      {Key::Scan(0), "scan 0"},
      {Key::Char(kKeyEnter), "Enter"},
      {Key::Char(kKeyEsc), "Esc"},
      {Key::Char(kKeySpace), "Space"},
      {Key::Char(kKeyDelete), "DEL"},
      {Key::Char(kKeyCtrlA), "Ctrl-A"},
      {Key::Char(kKeyCtrlS), "Ctrl-S"},
      {Key::Char(0), "Ctrl-@"},
      {Key::Char('H'), "'H'"},
      {Key::Char(0x86), "'Ж'"},
  };
  for (const auto& [key, name] : cases) {
    EXPECT_EQ(KeyName(key), name);
    EXPECT_EQ(::testing::PrintToString(key), name);  // what a failing EXPECT_EQ prints
  }
}

// Whole keys are the byte stream paired up: the same bytes, read with the same looks at
// the host (the frames shown before each wait), whichever reader takes them.
TEST(WholeKeys, AreTheByteStreamPairedUp) {
  struct Case {
    const char* name;
    std::vector<int> script;  // negative: an extended key with that scan code
    std::vector<Key> want;
  };
  // 'H' and 'P' have the same values as the scan codes of Up and Down, so only the extended flag
  // tells them apart.
  const Case cases[] = {
      {"an extended key", {-kScanUp}, {Key::Scan(kScanUp)}},
      {"its scan code's letter is a character", {'H'}, {Key::Char('H')}},
      {"keys in a row",
       {'a', -kScanF9, 13, -kScanLeft},
       {Key::Char('a'), Key::Scan(kScanF9), Key::Char(13), Key::Scan(kScanLeft)}},
      // A 0 that came alone is no scan code's lead: the next key stays a key of its own.
      {"a lone 0", {0, 'P', 'x'}, {Key::Char(0), Key::Char('P'), Key::Char('x')}},
      {"a lone 0 last", {'a', 0}, {Key::Char('a'), Key::Char(0)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto script = [&c](ScriptedBackend& b) {
      for (int k : c.script) k < 0 ? b.Extended(static_cast<uint8_t>(-k)) : b.Key(static_cast<uint8_t>(k));
    };
    // Reading uses a script up, so each reader gets its own backend with the same keys.
    ScriptedBackend byBytes, byKeys;
    script(byBytes);
    script(byKeys);
    Console bytes(byBytes, kEveryCheck), whole(byKeys, kEveryCheck);
    // The loops below also wait for the console's own queue to empty, because a key may have left
    // the backend without having been read yet.
    std::vector<Key> got;
    std::vector<uint8_t> flat, read;
    while (!byKeys.Done() || !whole.keys.empty()) got.push_back(ConsoleReadWholeKey(whole));
    while (!byBytes.Done() || !bytes.keys.empty()) read.push_back(ConsoleReadKey(bytes));
    EXPECT_EQ(got, c.want);
    // Flattening alone would not catch a wrong pairing: a lone 0 followed by 'P' and an extended
    // key with that code give the same two bytes. The comparison with c.want covers that.
    for (Key k : got) {
      if (k.extended) flat.push_back(kExtendedKey);
      flat.push_back(k.code);
    }
    EXPECT_EQ(flat, read);
    EXPECT_EQ(byKeys.frames, byBytes.frames);
  }
}

TEST_F(Fixture, DelayWaitsAndLeavesKeysWaiting) {
  keys.Idle(1).Key('x');
  uint64_t before = keys.NowMs();
  ConsoleDelay(con, 300);
  EXPECT_GE(keys.NowMs() - before, 300u);
  EXPECT_TRUE(ConsolePoll(con));
  EXPECT_EQ(ConsoleReadKey(con), 'x');
  before = keys.NowMs();
  // A delay of zero must not move the scripted clock at all.
  ConsoleDelay(con, 0);
  EXPECT_EQ(keys.NowMs(), before);
}

TEST_F(Fixture, ADelayEndsOnTimeWhateverKeysComeInIt) {
  // Keys pressed during a delay wait for the program; the scripted clock still reaches
  // the delay's end, and takes in one key per wait, so they never pile up.
  keys.Key('a').Key('b').Key('c');
  uint64_t before = keys.NowMs();
  ConsoleDelay(con, 1000);
  EXPECT_EQ(keys.NowMs() - before, 1000u);
  // The whole 1000 ms delay took in only "a"; the other keys are still with the backend.
  EXPECT_EQ(con.keys.size(), 1u);
  ConsoleDelay(con, 300);
  EXPECT_EQ(keys.NowMs() - before, 1300u);
  EXPECT_EQ(ConsoleReadKey(con), 'a');
  EXPECT_EQ(ConsoleReadKey(con), 'b');
  EXPECT_FALSE(keys.Done());  // "c" is still to come
}

// Keys queued ahead of Ctrl-Break are still delivered. The next read meets the break and leaves by
// throwing ProgramExit, after writing "^C" at the cursor and moving to the start of the next row,
// here from (5, 7) to (1, 8).
TEST_F(Fixture, CtrlBreakDropsKeysWritesCaretCAndExits255) {
  keys.Key('a').CtrlBreak().Key('b');
  EXPECT_EQ(ConsoleReadKey(con), 'a');
  ConsoleGoto(con, 5, 7);
  try {
    ConsoleReadKey(con);
    FAIL() << "Ctrl-Break did not end the program";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 255);
  }
  EXPECT_EQ(con.screen.At(5, 7).ch, '^');
  EXPECT_EQ(con.screen.At(6, 7).ch, 'C');
  EXPECT_EQ(con.screen.cursorX, 1);
  EXPECT_EQ(con.screen.cursorY, 8);
  EXPECT_TRUE(con.keys.empty());
  EXPECT_EQ(keys.lastFrame.At(5, 7).ch, '^');  // shown before the end
}

}  // namespace
}  // namespace setkohod
