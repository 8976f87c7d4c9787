#include "console/key.h"

#include "keys/cp866.h"
#include "keys/key_codes.h"

namespace setkohod {

namespace {

// The names of the scan codes key_codes.h names, and of the function keys between.
const char* ScanName(uint8_t scan) {
  switch (scan) {
    case kScanShiftTab: return "Shift-Tab";
    case kScanHome: return "Home";
    case kScanUp: return "Up";
    case kScanPageUp: return "PageUp";
    case kScanLeft: return "Left";
    case kScanCentre: return "Centre";
    case kScanRight: return "Right";
    case kScanEnd: return "End";
    case kScanDown: return "Down";
    case kScanPageDown: return "PageDown";
    case kScanInsert: return "Insert";
    case kScanDelete: return "Delete";
    default: return nullptr;
  }
}

const char* CharName(uint8_t c) {
  switch (c) {
    case kKeyBackspace: return "Backspace";
    case kKeyTab: return "Tab";
    case kKeyEnter: return "Enter";
    case kKeyEsc: return "Esc";
    case kKeySpace: return "Space";
    case kKeyDelete: return "DEL";
    default: return nullptr;
  }
}

}  // namespace

std::string KeyName(Key key) {
  std::string name;
  if (key.extended) {
    for (int n = 1; n <= 12; ++n)
      if (key.code == ScanOfFunctionKey(n)) return name.append("F").append(std::to_string(n));
    if (const char* known = ScanName(key.code)) return known;
    return name.append("scan ").append(std::to_string(key.code));
  }
  if (const char* known = CharName(key.code)) return known;
  if (key.code < 32) return name.append("Ctrl-").append(1, static_cast<char>('@' + key.code));
  name = "'";
  AppendUtf8(name, kCp866ToUnicode[key.code]);
  return name.append("'");
}

}  // namespace setkohod
