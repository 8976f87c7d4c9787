#pragma once
// The debugging mode's editor keys as data: their codes, and their names and meanings
// (code page 866) for the editor's status window and the page of keys.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace setkohod {

// Control codes the editor takes in debugging mode (Ctrl-C stays the program's break).
inline constexpr uint8_t kKeyCtrlE = 5;   // turn anticlockwise
inline constexpr uint8_t kKeyCtrlK = 11;  // copy
inline constexpr uint8_t kKeyCtrlL = 12;  // mirror left to right
inline constexpr uint8_t kKeyCtrlP = 16;  // transparent paste
inline constexpr uint8_t kKeyCtrlR = 18;  // turn clockwise
inline constexpr uint8_t kKeyCtrlU = 21;  // mirror up to down
inline constexpr uint8_t kKeyCtrlV = 22;  // paste
inline constexpr uint8_t kKeyCtrlX = 24;  // cut
inline constexpr uint8_t kKeyCtrlY = 25;  // redo
inline constexpr uint8_t kKeyCtrlZ = 26;  // undo
// Ctrl-D moves the selection; Ctrl-F finds, Ctrl-G finds the next (key_codes.h names
// them).

struct EditorKeyHelp {
  std::string_view name;     // code page 866
  std::string_view meaning;  // code page 866, one short line
  std::string_view brief{};  // where the meaning is too long for the status window
  std::string_view Brief() const { return brief.empty() ? meaning : brief; }
};
// The status window's room for a brief meaning, in its left and its right column.
inline constexpr size_t kBriefLeft = 24, kBriefRight = 25;

// Every key the debugging mode adds to the editor, in the order the status window
// lists them.
std::span<const EditorKeyHelp> EditorKeyList();

}  // namespace setkohod
