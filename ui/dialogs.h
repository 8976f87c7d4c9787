#pragma once
#include <string>

#include "ui/app.h"

namespace setkohod {

void SaveDialog(App& app);
void LoadDialog(App& app);
// Why a file could not be read or written, in Russian (code page 866).
std::string FileErrorReason(int error);

}  // namespace setkohod
