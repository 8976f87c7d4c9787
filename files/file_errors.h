#pragma once
// The Russian words for why a program file, a text program or any other file of a load
// or save could not be read or written: the dialogs show them, both programs print them.
#include <string>

namespace setkohod {

// Why a file could not be read or written, in Russian (code page 866).
std::string FileErrorReason(int error);

}  // namespace setkohod
