#pragma once
#include <string_view>

#include "ui/app.h"

namespace setkohod {

// The help text as written: lines 1-130, UTF-8.
extern const std::string_view kHelpTextUtf8[kHelpLines];

// Gives app.HelpText, in code page 866.
void InitHelpText(App& app);
// The help box, scrolled with Up and Down, left with Esc.
void ShowHelp(App& app);

}  // namespace setkohod
