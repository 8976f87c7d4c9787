/*
 * Turns a Key into readable text for test messages. KeyName asks one of two lookups, by scan code
 * for extended keys and by character code for the rest, and builds a name itself only when the
 * lookup gives nullptr. So a code without a fixed name still gets a text.
 */
#include "console/key.h"

#include <cstdio>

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
  // Formatted into a buffer: GCC 12 warns wrongly (-Wrestrict) about a literal put
  // before a string.
  char text[16];
  if (key.extended) {
    if (const char* known = ScanName(key.code)) return known;
    // With no match the loop stops at n = 13, and the bare scan number is printed instead.
    int n = 1;
    while (n <= 12 && key.code != ScanOfFunctionKey(n)) ++n;
    if (n <= 12)
      std::snprintf(text, sizeof text, "F%d", n);
    else
      std::snprintf(text, sizeof text, "scan %d", key.code);
    return text;
  }
  if (const char* known = CharName(key.code)) return known;
  if (key.code < 32) {
    // Code 1 gives '@' + 1, so Ctrl-A. Control codes with a name of their own, such as Enter, have
    // already returned above.
    std::snprintf(text, sizeof text, "Ctrl-%c", '@' + key.code);
    return text;
  }
  std::string glyph(1, '\'');
  AppendUtf8(glyph, kCp866ToUnicode[key.code]);
  glyph.push_back('\'');
  return glyph;
}

}  // namespace setkohod
