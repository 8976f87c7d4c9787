/*
 * Converts text between UTF-8 and code page 866, one character at a time, with the header's table
 * and decoder.
 */
#include "keys/cp866.h"

namespace setkohod {

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // For example, U+2588 becomes E2 96 88.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string Cp866ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char ch : bytes) {
    auto b = static_cast<unsigned char>(ch);
    // The table shows control bytes as symbols, so using it below 128 would turn a line feed into
    // U+25D9.
    AppendUtf8(out, b < 128 ? char32_t{b} : kCp866ToUnicode[b]);
  }
  return out;
}

std::string Utf8ToCp866(std::string_view utf8) {
  std::string out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    // DecodeUtf8 moves i on by at least one byte, so the loop ends even on broken input.
    if (auto b = UnicodeToCp866(DecodeUtf8(utf8, i))) out += static_cast<char>(*b);
  }
  return out;
}

}  // namespace setkohod
