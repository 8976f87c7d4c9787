#pragma once
// What a terminal sends for keys, as DOS key codes. A pure decoder, fed the bytes as
// they come: the common terminals' escape sequences (xterm, VTE, Konsole, tmux,
// screen, rxvt, the Linux console), cursor and keypad keys in either mode, modifiers
// ignored, and whatever the terminal's description adds. An escape sequence it does
// not know is dropped whole, so that no Esc and no letters of it ever act.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/key.h"

namespace setkohod {

// A key that a terminal's description may name: its capability and the codes it stands
// for (a character code, or kExtendedKey and a scan code).
struct DescribedKey {
  const char* cap;
  std::vector<uint8_t> codes;
};
// The keys taken from the description, beside the built-in sequences: cursor and
// editing keys, the keypad's corners, centre and Enter, F1-F12.
const std::vector<DescribedKey>& DescribedKeys();

class KeyDecoder {
 public:
  // A sequence the terminal's description names for a key, beside the built-in ones:
  // codes is a character code or kExtendedKey and a scan code. The keypad's own
  // sequences in application mode (ESC O and p-y, j-o, M or X) are not taken: they
  // stay the keypad's characters whatever the description calls them.
  void AddSequence(std::string_view sequence, std::vector<uint8_t> codes);

  // Takes the bytes that came in; the codes of every key they complete go to out.
  // Ctrl-C is no code: it sets ctrlBreak.
  void Feed(std::string_view bytes, std::vector<uint8_t>& out, bool& ctrlBreak);
  // Nothing more came for a while: a lone Esc is the Esc key, any part of a sequence
  // or of a character is dropped.
  void Flush(std::vector<uint8_t>& out);
  // Bytes wait for the rest of their key.
  bool Pending() const { return !buffer_.empty(); }

  // Debugging mode's editor keys: Ctrl and an arrow, Shift and an arrow as keys of their
  // own (kScanCtrlLeft, kScanShiftLeft, ...), and a bracketed paste as one text, its
  // kScanPaste in the codes and its bytes (UTF-8, as the terminal sent them) for
  // TakePaste. Off, modifiers are dropped and a paste's marks vanish, its text typed.
  void SetEditorKeys(bool on) { editorKeys_ = on; }
  // Mouse reports (xterm's SGR form) while the editor's keys are on: kScanMouse in the
  // codes, the events here, oldest first.
  std::optional<MouseEvent> TakeMouse();
  void ForgetMice() { mice_.clear(); }
  // The texts pasted, oldest first; empty when none waits. A paste longer than
  // kMaxPaste is read to its end mark and dropped: kScanPasteTooLong, no text.
  std::string TakePaste();
  static constexpr size_t kMaxPaste = size_t{1} << 20;
  // Inside a paste, waiting for its end mark.
  bool Pasting() const { return pasting_; }
  // The end mark did not come for a while: the paste is dropped (kScanPasteUnfinished)
  // and the bytes after it are keys again.
  void EndUnfinishedPaste(std::vector<uint8_t>& out);

 private:
  enum class Match { kIncomplete, kKey, kDrop };
  // Whether the buffer starts with a whole key; its length and codes if so.
  Match MatchFront(size_t& length, std::vector<uint8_t>& codes, bool& ctrlBreak, bool& pasteStarts);
  Match MatchEscape(size_t& length, std::vector<uint8_t>& codes, bool& pasteStarts);

  // Within a bracketed paste: takes what came up to its end mark.
  void FeedPaste(std::vector<uint8_t>& out);

  std::string buffer_;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> extra_;
  bool editorKeys_ = false;
  bool pasting_ = false;
  bool pasteTooLong_ = false;  // past kMaxPaste: only the end mark is looked for
  std::string paste_;
  std::vector<std::string> pastes_;
  std::deque<MouseEvent> mice_;
};

}  // namespace setkohod
