#include <gtest/gtest.h>
#include <ncursesw/curses.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "console/terminal_backend.h"
#include "console/terminal_keys.h"
#include "console/terminal_palette.h"
#include "keys/cp866.h"
#include "keys/key_codes.h"

namespace setkohod {
namespace {

// From 128 up, a byte must come back both through the single-character lookup and through UTF-8
// strings. Below 128 the lookup takes the ASCII character itself, not the table's glyph, because
// the table holds pictures there: code 1 shows ☺, yet character 1 must still give byte 1.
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
  // 256 codes less the skipped 0 leave 255, so a smaller set means that two codes share a glyph
  // and could not both be converted back.
  EXPECT_EQ(glyphs.size(), 255u);
}

// The small Cyrillic letters are not in one run: п is 175 but р is 224, with the line-drawing
// characters between them, and Ё and ё stand outside the alphabet at 240 and 241. The values pin
// both sides of that gap.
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

// What terminals send, fed whole and byte by byte, as DOS key codes. 0 before a
// code is an extended key and its scan code.
// The codes decoder gives for bytes fed whole or byte by byte, then left to time out.
std::vector<uint8_t> Decode(KeyDecoder& decoder, std::string_view bytes, bool piecewise, bool& ctrlBreak) {
  std::vector<uint8_t> got;
  if (piecewise)
    for (char ch : bytes) decoder.Feed(std::string_view(&ch, 1), got, ctrlBreak);
  else
    decoder.Feed(bytes, got, ctrlBreak);
  decoder.Flush(got);
  return got;
}

TEST(TerminalKeys, SequencesBecomeDosCodes) {
  struct Case {
    const char* terminal;
    std::string bytes;
    std::vector<uint8_t> want;
  };
  const Case cases[] = {
      // Cursor keys in normal and application mode, with modifiers (ignored).
      {"xterm normal", "\x1b[A\x1b[B\x1b[C\x1b[D", {0, 72, 0, 80, 0, 77, 0, 75}},
      {"xterm application", "\x1bOA\x1bOB\x1bOC\x1bOD", {0, 72, 0, 80, 0, 77, 0, 75}},
      {"xterm ctrl and shift", "\x1b[1;5A\x1b[1;2D", {0, 72, 0, 75}},
      {"xterm home end", "\x1b[H\x1b[F\x1bOH\x1bOF", {0, 71, 0, 79, 0, 71, 0, 79}},
      {"vt220 editing keys", "\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~", {0, 71, 0, 82, 0, 83, 0, 79, 0, 73, 0, 81}},
      {"xterm F1-F4", "\x1bOP\x1bOQ\x1bOR\x1bOS", {0, 59, 0, 60, 0, 61, 0, 62}},
      {"xterm shift F1", "\x1b[1;2P", {0, 59}},
      {"xterm F5-F12",
       "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
       {0, 63, 0, 64, 0, 65, 0, 66, 0, 67, 0, 68, 0, 133, 0, 134}},
      {"xterm ctrl F9", "\x1b[20;5~", {0, 67}},
      {"shift tab", "\x1b[Z", {0, 15}},
      {"keypad centre", "\x1b[E\x1bOE\x1b[G", {0, 76, 0, 76, 0, 76}},
      // The keypad in application mode (tmux, screen, xterm, VTE, Konsole).
      {"keypad enter", "\x1bOM", {13}},
      {"keypad digits", "\x1bOp\x1bOq\x1bOu\x1bOy", {'0', '1', '5', '9'}},
      {"keypad operators", "\x1bOj\x1bOk\x1bOl\x1bOm\x1bOn\x1bOo", {'*', '+', ',', '-', '.', '/'}},
      // rxvt.
      {"rxvt home end", "\x1b[7~\x1b[8~", {0, 71, 0, 79}},
      {"rxvt F1", "\x1b[11~\x1b[12~", {0, 59, 0, 60}},
      {"rxvt modified", "\x1b[2$\x1b[3^\x1b[5@\x1bOa\x1b[b", {0, 82, 0, 83, 0, 73, 0, 72, 0, 80}},
      // The Linux console.
      {"linux F1-F5", "\x1b[[A\x1b[[E", {0, 59, 0, 63}},
      // Unknown sequences vanish whole, the keys around them stay.
      {"bracketed paste marks", "\x1b[200~ab\x1b[201~", {'a', 'b'}},
      {"focus reports", "\x1b[I\x1b[O", {}},
      {"unknown final", "\x1b[99z\x1bOz", {}},
      {"device attributes reply", "\x1b[?1;2c", {}},
      {"mouse report", "\x1b[<0;10;5M", {}},
      {"F13 and beyond", "\x1b[25~\x1b[34~", {}},
      {"alt and a letter", "\x1bxq", {'q'}},
      {"alt and a cyrillic letter", "\x1b\xd0\x96q", {'q'}},
      {"esc then a sequence", "\x1b\x1b[A", {27, 0, 72}},
      {"esc then enter", "\x1b\r", {27, 13}},
      // Characters.
      {"ascii", "aH1 ", {'a', 'H', '1', ' '}},
      {"cyrillic", "Аяё", {128, 239, 241}},
      {"no code page 866 byte", "€日x", {'x'}},
      {"line ends", "\r\n", {13, 13}},
      {"backspace as delete", "\x7f\x08", {8, 8}},
      {"line-input control codes", "\x01\x04\x06\x13\t", {1, 4, 6, 19, 9}},
      {"ctrl-space is dropped", std::string("\0a", 2), {'a'}},
      {"broken utf-8", "\xff\x80z", {'z'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.terminal);
    for (bool piecewise : {false, true}) {
      KeyDecoder decoder;
      bool ctrlBreak = false;
      EXPECT_EQ(Decode(decoder, c.bytes, piecewise, ctrlBreak), c.want) << (piecewise ? "byte by byte" : "whole");
      EXPECT_FALSE(ctrlBreak);
    }
  }
}

// The debugging mode's editor asks for Ctrl and Shift with the arrows and for
// bracketed paste; the same bytes as above give its keys then, and only then.
TEST(TerminalKeys, TheEditorsModifiedArrowsAndPastes) {
  struct Case {
    const char* terminal;
    std::string bytes;
    std::vector<uint8_t> want;
    std::vector<std::string> pastes;
  };
  const Case cases[] = {
      {"xterm ctrl arrows", "\x1b[1;5A\x1b[1;5B\x1b[1;5C\x1b[1;5D", {0, 141, 0, 145, 0, 116, 0, 115}, {}},
      {"xterm shift arrows", "\x1b[1;2A\x1b[1;2B\x1b[1;2C\x1b[1;2D", {0, 200, 0, 208, 0, 205, 0, 203}, {}},
      {"ctrl and shift is ctrl", "\x1b[1;6C", {0, 116}, {}},
      {"alt stays the arrow", "\x1b[1;3C\x1b[1;9C", {0, 77, 0, 77}, {}},
      {"rxvt shift and ctrl", "\x1b[a\x1bOd", {0, 200, 0, 115}, {}},
      {"plain arrows and keys", "\x1b[A\x1bOD\x1b[1;5H\x1b[20;5~", {0, 72, 0, 75, 0, 71, 0, 67}, {}},
      {"a paste", "x\x1b[200~ab\r\nc\x03\x1b[A\x1b[201~y", {'x', 0, 254, 'y'}, {"ab\r\nc\x03\x1b[A"}},
      {"two pastes", "\x1b[200~\xd0\x96\x1b[201~\x1b[200~\x1b[201~", {0, 254, 0, 254}, {"\xd0\x96", ""}},
      {"shift and F2, F5, F10", "\x1b[1;2Q\x1b[15;2~\x1b[21;2~", {0, 85, 0, 88, 0, 93}, {}},
      {"ctrl and F2, shift and F11 stay", "\x1b[1;5Q\x1b[23;2~", {0, 60, 0, 133}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.terminal);
    for (bool piecewise : {false, true}) {
      KeyDecoder decoder;
      decoder.SetEditorKeys(true);
      bool ctrlBreak = false;
      EXPECT_EQ(Decode(decoder, c.bytes, piecewise, ctrlBreak), c.want) << (piecewise ? "byte by byte" : "whole");
      EXPECT_FALSE(ctrlBreak);  // a Ctrl-C inside a paste is the paste's
      std::vector<std::string> pastes;
      for (std::string p = decoder.TakePaste(); !p.empty() || pastes.size() < c.pastes.size(); p = decoder.TakePaste())
        pastes.push_back(p);
      EXPECT_EQ(pastes, c.pastes);
    }
  }
  // Off again, the modifiers are dropped as before.
  KeyDecoder decoder;
  decoder.SetEditorKeys(true);
  decoder.SetEditorKeys(false);
  std::vector<uint8_t> got;
  bool ctrlBreak = false;
  decoder.Feed("\x1b[1;5A\x1b[200~q\x1b[201~\x1b[1;2Q", got, ctrlBreak);
  EXPECT_EQ(got, (std::vector<uint8_t>{0, 72, 'q', 0, 60}));
}

// A paste is one operation whatever its size: past the cap it is read to its end mark
// and dropped whole, and nothing in it is ever typed or taken for Ctrl-C.
TEST(TerminalKeys, APastePastTheCapIsDroppedWhole) {
  const size_t cap = KeyDecoder::kMaxPaste;
  std::string filler = "ab\x03\x1b[Ac\r\n";  // a Ctrl-C and an arrow inside the data
  auto PasteOf = [&](size_t size) {
    std::string data;
    while (data.size() < size) data += filler;
    data.resize(size);
    return "\x1b[200~" + data + "\x1b[201~y";
  };
  struct Case {
    const char* what;
    size_t size;
    size_t chunk;  // bytes per read; 5 splits the end mark across reads
    std::vector<uint8_t> want;
  };
  const Case cases[] = {
      {"at the cap, whole", cap, SIZE_MAX, {0, kScanPaste, 'y'}},
      {"at the cap, in small reads", cap, 5, {0, kScanPaste, 'y'}},
      {"one byte past it", cap + 1, 4096, {0, kScanPasteTooLong, 'y'}},
      {"ten megabytes, whole", 10 * cap, SIZE_MAX, {0, kScanPasteTooLong, 'y'}},
      {"ten megabytes, in reads", 10 * cap, 4096, {0, kScanPasteTooLong, 'y'}},
      {"ten megabytes, in small reads", 10 * cap, 5, {0, kScanPasteTooLong, 'y'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KeyDecoder decoder;
    decoder.SetEditorKeys(true);
    std::string bytes = PasteOf(c.size);
    std::vector<uint8_t> got;
    bool ctrlBreak = false;
    for (size_t at = 0; at < bytes.size(); at += std::min(c.chunk, bytes.size() - at))
      decoder.Feed(std::string_view(bytes).substr(at, c.chunk), got, ctrlBreak);
    EXPECT_EQ(got, c.want);
    EXPECT_FALSE(ctrlBreak);
    EXPECT_FALSE(decoder.Pasting());
    std::string text = decoder.TakePaste();
    EXPECT_EQ(text.size(), c.want[1] == kScanPaste ? c.size : 0u);
    EXPECT_TRUE(decoder.TakePaste().empty());
  }
}

// xterm's SGR mouse reports, while the editor's keys are on: one kScanMouse each, the
// event behind it; a move with no button, a broken report and any report with the
// editor's keys off are nothing at all.
TEST(TerminalKeys, MouseReportsInTheEditor) {
  using K = MouseEvent::Kind;
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<MouseEvent> events;
  };
  const Case cases[] = {
      {"left press and release", "\x1b[<0;5;3M\x1b[<0;5;3m", {{K::Press, 0, false, 5, 3}, {K::Release, 0, false, 5, 3}}},
      {"a drag", "\x1b[<32;6;4M", {{K::Drag, 0, false, 6, 4}}},
      {"right, and Ctrl with left", "\x1b[<2;80;50M\x1b[<16;2;2M", {{K::Press, 2, false, 80, 50}, {K::Press, 0, true, 2, 2}}},
      {"the wheel", "\x1b[<64;1;30M\x1b[<65;1;30M", {{K::WheelUp, 0, false, 1, 30}, {K::WheelDown, 0, false, 1, 30}}},
      {"a move with no button", "\x1b[<35;7;7M", {}},
      {"broken reports", "\x1b[<0;5M\x1b[<0;0;3M\x1b[<0;5;3;1M\x1b[<99999999;1;1M", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool piecewise : {false, true}) {
      KeyDecoder decoder;
      decoder.SetEditorKeys(true);
      bool ctrlBreak = false;
      std::vector<uint8_t> want;
      for (size_t i = 0; i < c.events.size(); ++i) want.insert(want.end(), {0, kScanMouse});
      want.push_back('q');
      EXPECT_EQ(Decode(decoder, c.bytes + "q", piecewise, ctrlBreak), want) << (piecewise ? "byte by byte" : "whole");
      std::vector<MouseEvent> events;
      while (std::optional<MouseEvent> e = decoder.TakeMouse()) events.push_back(*e);
      EXPECT_EQ(events, c.events);
    }
  }
  KeyDecoder off;
  std::vector<uint8_t> got;
  bool ctrlBreak = false;
  off.Feed("\x1b[<0;5;3M\x1b[<0;5;3mq", got, ctrlBreak);
  EXPECT_EQ(got, std::vector<uint8_t>{'q'});
  EXPECT_FALSE(off.TakeMouse());
}

// A paste start whose end never comes holds keys only until the terminal backend gives
// up on it; then the paste is dropped and Ctrl-C and the keys act again.
TEST(TerminalKeys, AnUnfinishedPasteEndsAndKeysActAgain) {
  KeyDecoder decoder;
  decoder.SetEditorKeys(true);
  std::vector<uint8_t> got;
  bool ctrlBreak = false;
  decoder.Feed("x\x1b[200~half a text\x03", got, ctrlBreak);
  EXPECT_TRUE(decoder.Pasting());
  EXPECT_FALSE(ctrlBreak);
  decoder.EndUnfinishedPaste(got);
  EXPECT_FALSE(decoder.Pasting());
  EXPECT_EQ(got, (std::vector<uint8_t>{'x', 0, kScanPasteUnfinished}));
  EXPECT_TRUE(decoder.TakePaste().empty());
  got.clear();
  decoder.Feed("q\x1b[201~\x03", got, ctrlBreak);  // a late end mark is no key
  EXPECT_EQ(got, std::vector<uint8_t>{'q'});
  EXPECT_TRUE(ctrlBreak);
}

// The byte 27 alone can be the Esc key or the start of a sequence, and the bytes cannot tell
// which. Feed holds it back, Pending reports that, and the caller decides that nothing more is
// coming by calling Flush.
TEST(TerminalKeys, EscAloneAndBrokenSequencesWaitForTheRest) {
  KeyDecoder decoder;
  std::vector<uint8_t> got;
  bool ctrlBreak = false;
  decoder.Feed("\x1b", got, ctrlBreak);
  EXPECT_TRUE(got.empty());
  EXPECT_TRUE(decoder.Pending());
  decoder.Flush(got);  // nothing more came: it was the Esc key
  EXPECT_EQ(got, std::vector<uint8_t>{27});
  got.clear();
  decoder.Feed("\x1b[1;", got, ctrlBreak);
  decoder.Flush(got);  // a sequence cut off: dropped, never Esc and letters
  EXPECT_TRUE(got.empty());
  EXPECT_FALSE(decoder.Pending());
  // The same decoder goes on after the dropped sequence, so x must be read as a fresh key and not
  // as its missing end. Byte 3 raises the flag and leaves no code between x and y.
  decoder.Feed("x\x03y", got, ctrlBreak);
  EXPECT_TRUE(ctrlBreak);
  EXPECT_EQ(got, (std::vector<uint8_t>{'x', 'y'}));
}

// An added sequence is matched before the built-in ones. The two 80s at the end have different
// sources: the first is Up's sequence given a new meaning, the second is Down's, which was left
// alone.
TEST(TerminalKeys, TheDescriptionsSequencesComeFirst) {
  KeyDecoder decoder;
  decoder.AddSequence("\x1bXq", {0, 67});  // a shape no common terminal uses
  decoder.AddSequence("\x1b[A", {0, 80});  // and one that overrides the common meaning
  std::vector<uint8_t> got;
  bool ctrlBreak = false;
  // These two bytes begin an added sequence, so they must be held until the q completes it and
  // gives 0, 67.
  decoder.Feed("\x1bX", got, ctrlBreak);
  EXPECT_TRUE(decoder.Pending());
  decoder.Feed("q\x1b[A\x1b[B", got, ctrlBreak);
  EXPECT_EQ(got, (std::vector<uint8_t>{0, 67, 0, 80, 0, 80}));
}

// Works on a copy, so one prepared decoder can serve many sequences without unfinished bytes
// passing from one to the next. The Ctrl-C flag is thrown away, so callers see codes only.
std::vector<uint8_t> Decode(const KeyDecoder& prototype, std::string_view bytes) {
  KeyDecoder decoder = prototype;
  std::vector<uint8_t> got;
  bool ctrlBreak = false;
  decoder.Feed(bytes, got, ctrlBreak);
  decoder.Flush(got);
  return got;
}

// The key sequences of real terminals' descriptions, taken as the terminal backend
// takes them: each key is what the description names it, except the keypad's digits,
// operators and Enter, which are their characters; no sequence the decoder already
// knows changes meaning; the built-in cursor, Home and End sequences and the whole
// keypad work under every description.
TEST(TerminalKeys, RealDescriptionsKeepEveryKey) {
  // For all but the equals sign, the final letter is the character's code plus 64: p is 112 and
  // '0' is 48, M is 77 and Enter is 13.
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> keypad = {
      {"\x1bOp", {'0'}}, {"\x1bOq", {'1'}}, {"\x1bOr", {'2'}}, {"\x1bOs", {'3'}}, {"\x1bOt", {'4'}}, {"\x1bOu", {'5'}},
      {"\x1bOv", {'6'}}, {"\x1bOw", {'7'}}, {"\x1bOx", {'8'}}, {"\x1bOy", {'9'}}, {"\x1bOj", {'*'}}, {"\x1bOk", {'+'}},
      {"\x1bOl", {','}}, {"\x1bOm", {'-'}}, {"\x1bOn", {'.'}}, {"\x1bOo", {'/'}}, {"\x1bOX", {'='}}, {"\x1bOM", {13}},
  };
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> builtIn = {
      {"\x1b[A", {0, 72}},  {"\x1b[B", {0, 80}},  {"\x1b[C", {0, 77}},  {"\x1b[D", {0, 75}},
      {"\x1bOA", {0, 72}},  {"\x1bOB", {0, 80}},  {"\x1bOC", {0, 77}},  {"\x1bOD", {0, 75}},
      {"\x1b[H", {0, 71}},  {"\x1b[F", {0, 79}},  {"\x1bOH", {0, 71}},  {"\x1bOF", {0, 79}},
      {"\x1b[1~", {0, 71}}, {"\x1b[4~", {0, 79}}, {"\x1b[7~", {0, 71}}, {"\x1b[8~", {0, 79}},
  };
  // Where the description gives bytes a meaning the decoder alone does not: the Linux
  // console's Shift-Tab is Esc and Tab to the decoder alone.
  const std::set<std::pair<std::string, std::string>> described = {{"linux", "kcbt"}};
  const std::vector<DescribedKey>& keys = DescribedKeys();
  int keypadNamed = 0;  // keypad sequences a description names as another key
  for (const char* term :
       {"xterm", "xterm-256color", "screen", "screen-256color", "tmux-256color", "rxvt-unicode", "linux"}) {
    SCOPED_TRACE(term);
    std::vector<std::string> sequences = ReadKeySequences(term);
    // The sequences are matched to the keys by index, with an empty string for a key the
    // description lacks. A list of another length would be read past its end below, so the whole
    // test stops here, not just this terminal.
    ASSERT_EQ(sequences.size(), keys.size()) << "no description";
    // The first decoder knows only the built-in sequences and the second also has the
    // description's, so comparing them shows what the description changed.
    KeyDecoder plain, withDescription;
    for (std::size_t i = 0; i < keys.size(); ++i) withDescription.AddSequence(sequences[i], keys[i].codes);
    EXPECT_FALSE(sequences[0].empty()) << "kcuu1 named";
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const std::string& seq = sequences[i];
      if (seq.empty()) continue;
      SCOPED_TRACE(keys[i].cap);
      std::vector<uint8_t> want = keys[i].codes;
      // The keypad's character wins over the name in the description. Where ka1 is the sequence
      // ending in Ow, the expected code becomes '7', and the change is counted.
      for (const auto& [bytes, codes] : keypad)
        if (seq == bytes) {
          if (codes != want) ++keypadNamed;
          want = codes;
        }
      EXPECT_EQ(Decode(withDescription, seq), want);
      std::vector<uint8_t> alone = Decode(plain, seq);
      if (!described.count({term, keys[i].cap})) {
        // Without the description a sequence may be unknown and give nothing, but it must not give
        // some other key.
        EXPECT_TRUE(alone.empty() || alone == want);
      }
    }
    // These run over the full tables because a description need not name every sequence in them.
    // Added sequences come first, so this also shows that none of them has hidden a keypad or
    // cursor key.
    for (const auto& [bytes, codes] : keypad) EXPECT_EQ(Decode(withDescription, bytes), codes);
    for (const auto& [bytes, codes] : builtIn) EXPECT_EQ(Decode(withDescription, bytes), codes);
  }
  // xterm, xterm-256color and rxvt-unicode each name 7, 9, 5, 1 and 3 as ka1-kc3.
  EXPECT_EQ(keypadNamed, 15);
}

// DOS counts blue as 1 and red as 4, curses the reverse, so the two bits trade places: DOS 1
// becomes 4, and 6, red with green, becomes 3. Green and white keep their numbers. The bright half
// adds 8, so 14 becomes 11.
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

namespace setkohod {
namespace {

TEST(TerminalColors, TheNearest256EntriesToTheDosColours) {
  // Entries from 16 on are a cube of 6 by 6 by 6 colours, then a ramp of greys. Brown is 170, 85,
  // 0, and the nearest cube levels are 175, 95, 0 at steps 3, 1, 0, which makes 16 + 3 * 36 + 1 *
  // 6 + 0 = 130. Light grey is closer to the ramp's 168, entry 248, than to the cube's 175. No
  // result lies below 16, where a terminal's theme sets the colours.
  const int want[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
  for (int dos = 0; dos < 16; ++dos) {
    EXPECT_EQ(Nearest256(kDosRgb[dos]), want[dos]) << dos;
    EXPECT_EQ(TerminalColour(ColourMode::k256, dos), want[dos]) << dos;
  }
}

TEST(TerminalColors, EachModeGivesEachDosColourItsNumber) {
  struct Case {
    ColourMode mode;
    int dos;
    int want;
  };
  // With eight colours the bright bit is lost, so 14 and 6 give the same number. In direct mode
  // the number is the red, green and blue value itself, and black and blue are moved slightly off
  // zero in red and green so that they are not taken for palette entries. The -1 is the terminal's
  // default colour in curses.
  const Case cases[] = {
      {ColourMode::kSixteen, 6, COLOR_YELLOW}, {ColourMode::kSixteen, 14, COLOR_YELLOW + 8},
      {ColourMode::kEight, 14, COLOR_YELLOW},  {ColourMode::kEight, 1, COLOR_BLUE},
      {ColourMode::kDirect, 6, 0xAA5500},      {ColourMode::kDirect, 15, 0xFFFFFF},
      {ColourMode::kDirect, 0, 0x010100},      {ColourMode::kDirect, 1, 0x0101AA},  // out of the palette's numbers
      {ColourMode::kMonochrome, 14, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(TerminalColour(c.mode, c.dos), c.want) << int(c.mode) << " " << c.dos;
}

TEST(TerminalColors, CellLooks) {
  struct Case {
    ColourMode mode;
    uint8_t attr;
    CellLook want;
  };
  // The attribute's high half is the background and the low half the text colour. A pair is text *
  // 8 + background + 1, since curses keeps pair 0 for itself: 0x6E gives 14 * 8 + 6 + 1 = 119.
  // With eight colours, 14 folds to 6 and the pair is 55, the same colour on itself, so bold alone
  // sets the text apart. Without colours a bright text colour becomes bold, and the blue
  // background of 0x1F is not reversed as the highlight is.
  const Case cases[] = {
      {ColourMode::k256, 0x6E, {14 * 8 + 6 + 1, false, false}},  // the highlight: yellow on brown
      {ColourMode::kSixteen, 0x1F, {15 * 8 + 1 + 1, false, false}},
      {ColourMode::kEight, 0x6E, {6 * 8 + 6 + 1, true, false}},
      {ColourMode::kMonochrome, 0x6E, {0, true, true}},  // the highlight stands out reversed
      {ColourMode::kMonochrome, 0x0E, {0, true, false}},
      {ColourMode::kMonochrome, 0x1F, {0, true, false}},
      {ColourMode::kMonochrome, 0x07, {0, false, false}},
  };
  for (const Case& c : cases) {
    CellLook got = LookOf(c.mode, c.attr);
    EXPECT_EQ(got.pair, c.want.pair) << int(c.attr);
    EXPECT_EQ(got.bold, c.want.bold) << int(c.attr);
    EXPECT_EQ(got.reverse, c.want.reverse) << int(c.attr);
  }
}

TEST(TerminalStartUp, PlansFromCapabilities) {
  struct Case {
    const char* name;
    TerminalCaps caps;
    ColourChoice choice;
    bool refuse;
    ColourMode colours;
  };
  // The values go in by position, several of them bool, so a change in the order of the members
  // would alter these cases without a compile error.
  const TerminalCaps direct{true, true, true, 1 << 24, 0x10000, true, true};
  const TerminalCaps xterm256{true, true, true, 256, 0x10000, false, true};
  // Sixteen text colours on eight backgrounds need pairs up to 128, so a terminal with 16 colours
  // but 64 pairs falls back to eight. Choosing the terminal's own colours gives sixteen even where
  // finer ones exist. A refused terminal still gets a colour mode, and that is compared too.
  const Case cases[] = {
      {"direct colour", direct, ColourChoice::kDos, false, ColourMode::kDirect},
      {"direct colour, theme's", direct, ColourChoice::kTerminal, false, ColourMode::kSixteen},
      {"256 colours", xterm256, ColourChoice::kDos, false, ColourMode::k256},
      {"256 colours, theme's", xterm256, ColourChoice::kTerminal, false, ColourMode::kSixteen},
      {"16 colours", {true, true, true, 16, 256, false, false}, ColourChoice::kDos, false, ColourMode::kSixteen},
      {"16 colours, few pairs",
       {true, true, true, 16, 64, false, false},
       ColourChoice::kDos,
       false,
       ColourMode::kEight},
      {"8 colours", {true, true, true, 8, 64, false, false}, ColourChoice::kDos, false, ColourMode::kEight},
      {"no colours", {true, true, true, 0, 0, false, false}, ColourChoice::kDos, false, ColourMode::kMonochrome},
      {"unknown", {}, ColourChoice::kDos, true, ColourMode::kMonochrome},
      {"no cursor addressing", {true, false, true, 8, 64, false, false}, ColourChoice::kDos, true, ColourMode::kEight},
      {"no clearing", {true, true, false, 8, 64, false, false}, ColourChoice::kDos, true, ColourMode::kEight},
  };
  for (const Case& c : cases) {
    TerminalPlan plan = PlanTerminal(c.caps, c.choice);
    EXPECT_EQ(plan.refuse, c.refuse) << c.name;
    EXPECT_EQ(plan.colours, c.colours) << c.name;
    // The cursor's form follows its capability alone, whatever the colours and even when the
    // terminal is refused.
    EXPECT_EQ(plan.underlineCursor, c.caps.cursorShape) << c.name;
  }
}

// The real descriptions of a handful of terminals, as the start-up reads them.
TEST(TerminalStartUp, PlansForRealTerminals) {
  struct Case {
    const char* term;
    bool refuse;
    ColourMode colours;
    bool underline;
  };
  // Two terminals are refused for different reasons: "dumb" has a description but cannot place the
  // cursor, while the last name has no description at all.
  const Case cases[] = {
      {"xterm-256color", false, ColourMode::k256, true},
      {"tmux-256color", false, ColourMode::k256, true},
      {"screen-256color", false, ColourMode::k256, false},
      {"xterm", false, ColourMode::kEight, true},
      {"linux", false, ColourMode::kEight, false},
      {"vt100", false, ColourMode::kMonochrome, false},
      {"xterm-mono", false, ColourMode::kMonochrome, false},
      {"dumb", true, ColourMode::kMonochrome, false},
      {"no-such-terminal", true, ColourMode::kMonochrome, false},
  };
  for (const Case& c : cases) {
    TerminalCaps caps = ReadTerminalCaps(c.term);
    // Tells a description that is not installed from one that was read but planned wrongly.
    EXPECT_EQ(caps.known, std::string(c.term) != "no-such-terminal") << c.term;
    TerminalPlan plan = PlanTerminal(caps, ColourChoice::kDos);
    EXPECT_EQ(plan.refuse, c.refuse) << c.term;
    EXPECT_EQ(plan.colours, c.colours) << c.term;
    EXPECT_EQ(plan.underlineCursor, c.underline) << c.term;
  }
}

}  // namespace
}  // namespace setkohod
