#pragma once
// The DOS key codes every reader of keys shares: one byte per read, a key without a
// character code as kExtendedKey and then its scan code. A header of its own, with no
// dependencies, so that the console and the interpreter can both use it without
// knowing each other.
#include <cstdint>

namespace setkohod {

// Character codes.
inline constexpr uint8_t kExtendedKey = 0;  // the next code is a scan code
inline constexpr uint8_t kKeyCtrlA = 1;     // line input: erase the whole line
inline constexpr uint8_t kKeyCtrlC = 3;     // Ctrl-Break
inline constexpr uint8_t kKeyCtrlD = 4;     // line input: bring back one stored byte
inline constexpr uint8_t kKeyCtrlF = 6;     // line input: bring back every stored byte
inline constexpr uint8_t kKeyCtrlG = 7;     // debugging mode: go to a step
inline constexpr uint8_t kKeyBackspace = 8;
inline constexpr uint8_t kKeyTab = 9;
inline constexpr uint8_t kKeyEnter = 13;
inline constexpr uint8_t kKeyCtrlS = 19;  // line input: erase the last byte
inline constexpr uint8_t kKeyEsc = 27;
inline constexpr uint8_t kKeySpace = 32;    // debugging mode: pause and go on
inline constexpr uint8_t kKeyDelete = 127;  // what most terminals send for Backspace

// Scan codes of the PC keyboard, as they follow kExtendedKey. Those of the arrows and
// F8, F9 are also the capital letters H, P, K, M, B and C, which every reader treats
// alike.
inline constexpr uint8_t kScanShiftTab = 15;
inline constexpr uint8_t kScanF1 = 59;  // F1-F10 are 59-68
// Debugging mode's keys (setkohod --debug); in the normal mode their scan codes are
// typed into the grid as any other code.
inline constexpr uint8_t kScanF2 = 60;
inline constexpr uint8_t kScanF3 = 61;
inline constexpr uint8_t kScanF4 = 62;
inline constexpr uint8_t kScanF5 = 63;
inline constexpr uint8_t kScanF6 = 64;
inline constexpr uint8_t kScanF7 = 65;
inline constexpr uint8_t kScanF8 = 66;
inline constexpr uint8_t kScanF9 = 67;
inline constexpr uint8_t kScanF10 = 68;
inline constexpr uint8_t kScanHome = 71;
inline constexpr uint8_t kScanShiftF1 = 84;  // Shift-F1-F10 are 84-93
inline constexpr uint8_t kScanShiftF2 = 85;
inline constexpr uint8_t kScanUp = 72;
inline constexpr uint8_t kScanPageUp = 73;
inline constexpr uint8_t kScanLeft = 75;
inline constexpr uint8_t kScanCentre = 76;  // keypad 5 without Num Lock
inline constexpr uint8_t kScanRight = 77;
inline constexpr uint8_t kScanEnd = 79;
inline constexpr uint8_t kScanDown = 80;
inline constexpr uint8_t kScanPageDown = 81;
inline constexpr uint8_t kScanInsert = 82;
inline constexpr uint8_t kScanDelete = 83;
inline constexpr uint8_t kScanF11 = 133;
// Debugging mode's editor: Ctrl and an arrow, as the PC keyboard gives them, and Shift
// and an arrow, which it gives as the plain arrow: here its scan code with the top bit
// set, which no key sends after a 0. In the normal mode the terminal's modifiers are
// dropped and these never come.
inline constexpr uint8_t kScanCtrlLeft = 115;
inline constexpr uint8_t kScanCtrlRight = 116;
inline constexpr uint8_t kScanCtrlUp = 141;
inline constexpr uint8_t kScanCtrlDown = 145;
inline constexpr uint8_t kScanShiftUp = 0x80 | kScanUp;
inline constexpr uint8_t kScanShiftLeft = 0x80 | kScanLeft;
inline constexpr uint8_t kScanShiftRight = 0x80 | kScanRight;
inline constexpr uint8_t kScanShiftDown = 0x80 | kScanDown;
// A text pasted into the terminal (bracketed paste): the text waits in the backend.
inline constexpr uint8_t kScanPaste = 254;
// A paste dropped whole, with no text behind it: longer than any grid could take, or
// its end mark never came.
inline constexpr uint8_t kScanPasteTooLong = 253;
inline constexpr uint8_t kScanPasteUnfinished = 252;
// A mouse report (debugging mode, xterm's SGR reports): the event waits in the backend.
inline constexpr uint8_t kScanMouse = 251;
inline constexpr uint8_t kScanF12 = 134;

// The scan code of function key n (1-12).
constexpr uint8_t ScanOfFunctionKey(int n) {
  return static_cast<uint8_t>(n <= 10 ? kScanF1 + n - 1 : kScanF11 + n - 11);
}

}  // namespace setkohod
