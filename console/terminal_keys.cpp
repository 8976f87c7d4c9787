#include "console/terminal_keys.h"

#include "keys/cp866.h"
#include "keys/key_codes.h"

namespace setkohod {

namespace {

constexpr char kEsc = '\x1b';
constexpr size_t kLongestSequence = 32;

std::vector<uint8_t> Scan(uint8_t scan) { return {kExtendedKey, scan}; }

// The keys of "ESC [ n ~" (VT220, xterm, screen, tmux, Linux console) and of rxvt's
// "ESC [ n ^", "ESC [ n $", "ESC [ n @" (with Ctrl, Shift or both).
std::vector<uint8_t> TildeKey(int n) {
  switch (n) {
    case 1:
    case 7: return Scan(kScanHome);
    case 2: return Scan(kScanInsert);
    case 3: return Scan(kScanDelete);
    case 4:
    case 8: return Scan(kScanEnd);
    case 5: return Scan(kScanPageUp);
    case 6: return Scan(kScanPageDown);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return Scan(ScanOfFunctionKey(n - 10));
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return Scan(ScanOfFunctionKey(n - 11));
    case 23:
    case 24: return Scan(ScanOfFunctionKey(n - 12));
    default: return {};
  }
}

// The final letter of "ESC [ ... x" or "ESC O ... x" that names the same key in both
// (cursor keys, Home, End, the keypad's centre, F1-F4); lower-case arrows are rxvt's
// with Shift or Ctrl.
std::vector<uint8_t> LetterKey(char final) {
  switch (final) {
    case 'A':
    case 'a': return Scan(kScanUp);
    case 'B':
    case 'b': return Scan(kScanDown);
    case 'C':
    case 'c': return Scan(kScanRight);
    case 'D':
    case 'd': return Scan(kScanLeft);
    case 'H': return Scan(kScanHome);
    case 'F': return Scan(kScanEnd);
    case 'E':
    case 'G': return Scan(kScanCentre);
    case 'P':
    case 'Q':
    case 'R':
    case 'S': return Scan(ScanOfFunctionKey(final - 'P' + 1));
    case 'Z': return Scan(kScanShiftTab);
    default: return {};
  }
}

// The keypad's digits, operators, Enter and "=" in application keypad mode, "ESC O x":
// their characters; nothing for any other final byte.
std::vector<uint8_t> KeypadCharacter(char final) {
  if (final >= 'p' && final <= 'y') return {static_cast<uint8_t>('0' + (final - 'p'))};
  switch (final) {
    case 'M': return {kKeyEnter};
    case 'j': return {'*'};
    case 'k': return {'+'};
    case 'l': return {','};
    case 'm': return {'-'};
    case 'n': return {'.'};
    case 'o': return {'/'};
    case 'X': return {'='};
    default: return {};
  }
}

// "ESC O x": the keypad's keys as their characters, the others as in "ESC [ x".
std::vector<uint8_t> KeypadKey(char final) {
  std::vector<uint8_t> codes = KeypadCharacter(final);
  if (!codes.empty()) return codes;
  if (final == 'I') return {kKeyTab};
  return LetterKey(final);
}

// The first number of a parameter string such as "1;5" (0 when there is none).
int FirstNumber(std::string_view params) {
  int n = 0;
  for (char ch : params) {
    if (ch < '0' || ch > '9') break;
    n = n * 10 + (ch - '0');
    if (n > 9999) return -1;
  }
  return n;
}

// Debugging mode's editor: an arrow with Ctrl or Shift as a key of its own. xterm says
// the modifiers in the second number ("1;5" Ctrl, "1;2" Shift: one more than the sum of
// Shift 1, Alt 2, Ctrl 4); rxvt sends Shift and an arrow as "ESC [ a" and Ctrl and an
// arrow as "ESC O a". Others, and Alt, stay the arrow.
std::vector<uint8_t> ModifiedArrow(char second, std::string_view params, char final, std::vector<uint8_t> arrow) {
  if (arrow.size() != 2) return arrow;
  bool ctrl = false, shift = false;
  if (final >= 'a' && final <= 'd') {
    ctrl = second == 'O';
    shift = second == '[';
  } else if (size_t semicolon = params.find(';'); semicolon != std::string_view::npos) {
    int m = 0;
    for (char ch : params.substr(semicolon + 1)) {
      if (ch < '0' || ch > '9' || m > 99) return arrow;
      m = m * 10 + (ch - '0');
    }
    ctrl = m >= 1 && ((m - 1) & 4);
    shift = m >= 1 && ((m - 1) & 1) && !ctrl;
  }
  uint8_t scan = arrow[1];
  if (ctrl) {
    switch (scan) {
      case kScanLeft: return Scan(kScanCtrlLeft);
      case kScanRight: return Scan(kScanCtrlRight);
      case kScanUp: return Scan(kScanCtrlUp);
      case kScanDown: return Scan(kScanCtrlDown);
      default: return arrow;
    }
  }
  if (shift && (scan == kScanLeft || scan == kScanRight || scan == kScanUp || scan == kScanDown))
    return Scan(static_cast<uint8_t>(0x80 | scan));
  return arrow;
}

// Debugging mode: Shift and one of F1-F10 as the PC's key of its own (Shift-F2 takes
// every breakpoint away), from xterm's "ESC [ 1 ; 2 Q" and "ESC [ 15 ; 2 ~". With other
// modifiers it stays the function key.
std::vector<uint8_t> ShiftedFunctionKey(std::string_view params, std::vector<uint8_t> key) {
  if (key.size() != 2 || key[1] < kScanF1 || key[1] > kScanF10) return key;
  size_t semicolon = params.find(';');
  if (semicolon == std::string_view::npos || params.substr(semicolon + 1) != "2") return key;
  return Scan(static_cast<uint8_t>(kScanShiftF1 + (key[1] - kScanF1)));
}

constexpr std::string_view kPasteEnd = "\x1b[201~";

bool AllDigitsAndSemicolons(std::string_view params) {
  for (char ch : params)
    if ((ch < '0' || ch > '9') && ch != ';') return false;
  return true;
}

// The length of a UTF-8 character from its first byte; 0 for a byte that starts none.
size_t Utf8Length(uint8_t b) {
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

// xterm's SGR mouse report "ESC [ < b ; x ; y M" (m: let go): b's low bits the button
// (3 none), 4 Shift, 8 Alt, 16 Ctrl, 32 a move, 64 the wheel.
std::optional<MouseEvent> SgrMouse(std::string_view params, bool released) {
  if (params.empty() || params[0] != '<') return std::nullopt;
  int v[3] = {0, 0, 0};
  int n = 0;
  for (char ch : params.substr(1)) {
    if (ch == ';') {
      if (++n > 2) return std::nullopt;
    } else if (ch >= '0' && ch <= '9') {
      if (v[n] > 10000) return std::nullopt;
      v[n] = v[n] * 10 + (ch - '0');
    } else {
      return std::nullopt;
    }
  }
  if (n != 2 || v[1] < 1 || v[2] < 1) return std::nullopt;
  MouseEvent e;
  int b = v[0];
  e.ctrl = (b & 16) != 0;
  e.x = v[1];
  e.y = v[2];
  e.button = static_cast<uint8_t>(b & 3);
  if (b & 64) {
    if (released || e.button > 1) return std::nullopt;
    e.kind = e.button == 0 ? MouseEvent::Kind::WheelUp : MouseEvent::Kind::WheelDown;
    e.button = 0;
  } else if (released) {
    e.kind = MouseEvent::Kind::Release;
  } else if (b & 32) {
    if (e.button == 3) return std::nullopt;  // a move with no button held
    e.kind = MouseEvent::Kind::Drag;
  } else {
    if (e.button == 3) return std::nullopt;
    e.kind = MouseEvent::Kind::Press;
  }
  return e;
}

}  // namespace

const std::vector<DescribedKey>& DescribedKeys() {
  static const std::vector<DescribedKey> keys = [] {
    std::vector<DescribedKey> k = {
        {"kcuu1", Scan(kScanUp)},     {"kcud1", Scan(kScanDown)},    {"kcub1", Scan(kScanLeft)},
        {"kcuf1", Scan(kScanRight)},  {"khome", Scan(kScanHome)},    {"kend", Scan(kScanEnd)},
        {"kpp", Scan(kScanPageUp)},   {"knp", Scan(kScanPageDown)},  {"kich1", Scan(kScanInsert)},
        {"kdch1", Scan(kScanDelete)}, {"kcbt", Scan(kScanShiftTab)}, {"kent", {kKeyEnter}},
        {"ka1", Scan(kScanHome)},     {"ka3", Scan(kScanPageUp)},    {"kb2", Scan(kScanCentre)},
        {"kc1", Scan(kScanEnd)},      {"kc3", Scan(kScanPageDown)},
    };
    static const char* const kFunctionKeys[] = {"kf1", "kf2", "kf3", "kf4",  "kf5",  "kf6",
                                                "kf7", "kf8", "kf9", "kf10", "kf11", "kf12"};
    for (int f = 1; f <= 12; ++f) k.push_back({kFunctionKeys[f - 1], Scan(ScanOfFunctionKey(f))});
    return k;
  }();
  return keys;
}

void KeyDecoder::AddSequence(std::string_view sequence, std::vector<uint8_t> codes) {
  // Only escape sequences: single bytes keep their fixed meaning.
  if (sequence.size() < 2 || sequence[0] != kEsc || codes.empty()) return;
  // xterm's and rxvt's descriptions name the keypad's 7, 9, 5, 1 and 3 in application
  // mode (ESC O w, y, u, q, s) as its corners and centre, Home to Page Down: taken, the
  // digits would move the cursor instead of being typed.
  if (sequence.size() == 3 && sequence[1] == 'O' && !KeypadCharacter(sequence[2]).empty()) return;
  for (auto& entry : extra_)
    if (entry.first == sequence) return;  // the first a description names stands
  extra_.emplace_back(std::string(sequence), std::move(codes));
}

KeyDecoder::Match KeyDecoder::MatchEscape(size_t& length, std::vector<uint8_t>& codes, bool& pasteStarts) {
  std::string_view b = buffer_;
  // What the terminal's description names comes first, whatever its shape.
  bool prefixOfExtra = false;
  for (const auto& [sequence, keyCodes] : extra_) {
    if (b.substr(0, sequence.size()) == sequence) {
      length = sequence.size();
      codes = keyCodes;
      return Match::kKey;
    }
    if (sequence.size() > b.size() && std::string_view(sequence).substr(0, b.size()) == b) prefixOfExtra = true;
  }
  if (prefixOfExtra || b.size() < 2) return Match::kIncomplete;

  char second = b[1];
  if (second == kEsc) {  // Esc pressed, then another key that begins with Esc
    length = 1;
    codes = {kKeyEsc};
    return Match::kKey;
  }
  if (static_cast<uint8_t>(second) < 32 || second == 127) {
    // Esc and then a control key (Enter, Tab, Backspace) typed quickly.
    length = 1;
    codes = {kKeyEsc};
    return Match::kKey;
  }
  if (second == '[' && b.size() >= 3 && b[2] == '[') {  // the Linux console's F1-F5
    if (b.size() < 4) return Match::kIncomplete;
    length = 4;
    char f = b[3];
    codes = f >= 'A' && f <= 'E' ? Scan(ScanOfFunctionKey(f - 'A' + 1)) : std::vector<uint8_t>{};
    return codes.empty() ? Match::kDrop : Match::kKey;
  }
  if (second == '[' || second == 'O') {
    // Control sequence: parameter bytes 0x30-0x3F, intermediate bytes 0x20-0x2F, one
    // final byte 0x40-0x7E; rxvt ends some with "$". SS3 ("ESC O") takes digits and
    // a final byte alike.
    size_t i = 2;
    while (i < b.size() && b[i] >= 0x30 && b[i] <= 0x3F) ++i;
    size_t paramsEnd = i;
    while (i < b.size() && b[i] >= 0x20 && b[i] <= 0x2F && !(second == '[' && b[i] == '$')) ++i;
    if (i >= b.size()) {
      if (i <= kLongestSequence) return Match::kIncomplete;
      length = i;  // no key is this long: garbage, dropped
      return Match::kDrop;
    }
    char final = b[i];
    bool isFinal = (final >= 0x40 && final <= 0x7E) || (second == '[' && final == '$');
    if (!isFinal) {  // no sequence of any known shape: it ends here and is dropped
      length = i;
      return Match::kDrop;
    }
    length = i + 1;
    std::string_view params = b.substr(2, paramsEnd - 2);
    if (editorKeys_ && second == '[' && paramsEnd == i && (final == 'M' || final == 'm')) {
      if (std::optional<MouseEvent> e = SgrMouse(params, final == 'm')) {
        mice_.push_back(*e);
        codes = Scan(kScanMouse);
        return Match::kKey;
      }
    }
    bool plain = paramsEnd == i && AllDigitsAndSemicolons(params);
    if (!plain) return Match::kDrop;  // intermediates, mouse reports, private modes
    if (editorKeys_ && final == '~' && params == "200") {
      pasteStarts = true;
      return Match::kDrop;
    }
    if (second == 'O') {
      codes = KeypadKey(final);
    } else if (final == '~' || final == '^' || final == '$' || final == '@') {
      codes = TildeKey(FirstNumber(params));
    } else if (final >= 'P' && final <= 'S') {
      // F1-F4 as "ESC [ 1 ; m P" with modifiers; plain "ESC [ P" is no key.
      if (FirstNumber(params) == 1) codes = LetterKey(final);
    } else {
      codes = LetterKey(final);
    }
    if (editorKeys_ && final != '~') codes = ModifiedArrow(second, params, final, std::move(codes));
    if (editorKeys_ && second == '[') codes = ShiftedFunctionKey(params, std::move(codes));
    return codes.empty() ? Match::kDrop : Match::kKey;
  }
  // Alt and a key: Esc and a character. No key of the DOS keyboard; the character is
  // dropped with it.
  size_t charLength = Utf8Length(static_cast<uint8_t>(second));
  if (charLength == 0) charLength = 1;
  if (b.size() < 1 + charLength) return Match::kIncomplete;
  length = 1 + charLength;
  return Match::kDrop;
}

KeyDecoder::Match KeyDecoder::MatchFront(size_t& length, std::vector<uint8_t>& codes, bool& ctrlBreak,
                                         bool& pasteStarts) {
  auto first = static_cast<uint8_t>(buffer_[0]);
  if (first == kEsc) return MatchEscape(length, codes, pasteStarts);
  size_t charLength = Utf8Length(first);
  if (charLength == 0) {  // a stray continuation byte or an invalid one
    length = 1;
    return Match::kDrop;
  }
  if (buffer_.size() < charLength) return Match::kIncomplete;
  length = charLength;
  std::size_t at = 0;
  char32_t ch = DecodeUtf8(std::string_view(buffer_).substr(0, charLength), at);
  switch (ch) {
    case kKeyCtrlC: ctrlBreak = true; return Match::kDrop;
    case kKeyDelete: codes = {kKeyBackspace}; return Match::kKey;  // what most terminals send for Backspace
    case '\n': codes = {kKeyEnter}; return Match::kKey;
    case kExtendedKey: return Match::kDrop;  // Ctrl-Space: a 0 would take the next key for a scan code
    default: break;
  }
  if (auto byte = UnicodeToCp866(ch)) {
    codes = {*byte};
    return Match::kKey;
  }
  return Match::kDrop;  // a character code page 866 has no byte for
}

void KeyDecoder::Feed(std::string_view bytes, std::vector<uint8_t>& out, bool& ctrlBreak) {
  buffer_.append(bytes);
  while (!buffer_.empty()) {
    if (pasting_) {
      FeedPaste(out);
      if (pasting_) return;
      continue;
    }
    size_t length = 0;
    std::vector<uint8_t> codes;
    bool pasteStarts = false;
    Match match = MatchFront(length, codes, ctrlBreak, pasteStarts);
    if (match == Match::kIncomplete) return;
    if (match == Match::kKey) out.insert(out.end(), codes.begin(), codes.end());
    buffer_.erase(0, length);
    if (pasteStarts) {
      pasting_ = true;
      paste_.clear();
    }
  }
}

void KeyDecoder::FeedPaste(std::vector<uint8_t>& out) {
  // The end mark may have begun in the bytes already taken.
  size_t from = paste_.size() >= kPasteEnd.size() ? paste_.size() - (kPasteEnd.size() - 1) : 0;
  paste_.append(buffer_);
  buffer_.clear();
  size_t end = paste_.find(kPasteEnd, from);
  if (end == std::string::npos) {
    // The last bytes may be the start of the end mark rather than text.
    if (paste_.size() > kMaxPaste + kPasteEnd.size() - 1) pasteTooLong_ = true;
    // Past the cap only the bytes an end mark may have begun in are kept.
    if (pasteTooLong_ && paste_.size() >= kPasteEnd.size()) paste_.erase(0, paste_.size() - (kPasteEnd.size() - 1));
    return;
  }
  buffer_ = paste_.substr(end + kPasteEnd.size());
  paste_.resize(end);
  if (paste_.size() > kMaxPaste) pasteTooLong_ = true;
  pasting_ = false;
  out.push_back(kExtendedKey);
  if (pasteTooLong_) {
    out.push_back(kScanPasteTooLong);
  } else {
    // Everything in the paste is its text, Ctrl-C and Esc too: the terminal sent it.
    pastes_.push_back(std::move(paste_));
    out.push_back(kScanPaste);
  }
  paste_ = std::string();
  pasteTooLong_ = false;
}

void KeyDecoder::EndUnfinishedPaste(std::vector<uint8_t>& out) {
  if (!pasting_) return;
  pasting_ = false;
  pasteTooLong_ = false;
  paste_ = std::string();
  out.push_back(kExtendedKey);
  out.push_back(kScanPasteUnfinished);
}

std::optional<MouseEvent> KeyDecoder::TakeMouse() {
  if (mice_.empty()) return std::nullopt;
  MouseEvent e = mice_.front();
  mice_.pop_front();
  return e;
}

std::string KeyDecoder::TakePaste() {
  if (pastes_.empty()) return {};
  std::string text = std::move(pastes_.front());
  pastes_.erase(pastes_.begin());
  return text;
}

void KeyDecoder::Flush(std::vector<uint8_t>& out) {
  if (buffer_.empty()) return;
  if (buffer_.size() == 1 && buffer_[0] == kEsc) out.push_back(kKeyEsc);
  buffer_.clear();
}

}  // namespace setkohod
