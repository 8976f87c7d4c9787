#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "console/console.h"
#include "ui/box.h"

namespace setkohod {

inline constexpr int kHelpLines = 130;

// The help viewer's own state.
struct HelpState {
  int16_t HelpTop = 0;  // the line at the top of the page, kept between visits
  // Lines 1-130 in code page 866; line 0 is the empty line above the first. The same
  // lines for every viewer, converted once.
  std::span<const std::string> HelpText;
};

// The help text as written: lines 1-130, UTF-8.
extern const std::string_view kHelpTextUtf8[kHelpLines];

// Gives help.HelpText, in code page 866.
void InitHelpText(HelpState& help);
// The help box, scrolled with Up and Down, left with Esc; returns the code that left
// it, which the program keeps as its last key.
uint8_t ShowHelp(Console& con, HelpState& help, const WindowState& windows);
// The same viewer on other lines (lines[0] the empty line above the first), with its
// title; top is kept between visits as HelpTop is.
uint8_t ShowPage(Console& con, std::span<const std::string> lines, int16_t& top, const WindowState& windows,
                 std::string_view title);

}  // namespace setkohod
