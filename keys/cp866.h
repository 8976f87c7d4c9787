#pragma once
// Code page 866 as data: every byte's glyph, the reverse lookup for typing,
// and UTF-8 conversion for paths and the headless runner.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace setkohod {

// Glyph of each byte as the PC console font shows it: 0 blank, 1-31 and 127
// the PC symbols, 128-255 Cyrillic, box drawing and the rest of code page 866.
// clang-format off
inline constexpr std::array<char32_t, 256> kCp866ToUnicode = {
    U' ',    U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'\u2302',
    U'А', U'Б', U'В', U'Г', U'Д', U'Е', U'Ж', U'З', U'И', U'Й', U'К', U'Л', U'М', U'Н', U'О', U'П',
    U'Р', U'С', U'Т', U'У', U'Ф', U'Х', U'Ц', U'Ч', U'Ш', U'Щ', U'Ъ', U'Ы', U'Ь', U'Э', U'Ю', U'Я',
    U'а', U'б', U'в', U'г', U'д', U'е', U'ж', U'з', U'и', U'й', U'к', U'л', U'м', U'н', U'о', U'п',
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    U'р', U'с', U'т', U'у', U'ф', U'х', U'ц', U'ч', U'ш', U'щ', U'ъ', U'ы', U'ь', U'э', U'ю', U'я',
    U'Ё', U'ё', U'Є', U'є', U'Ї', U'ї', U'Ў', U'ў', U'°', U'∙', U'·', U'√', U'№', U'¤', U'■', U'\u00A0',
};
// clang-format on

// The byte that stands for a typed character, if code page 866 has one.
// Control characters map to themselves, so that Ctrl-A, Ctrl-S and the like reach line input.
constexpr std::optional<uint8_t> UnicodeToCp866(char32_t c) {
  if (c < 32 || c == 127) return static_cast<uint8_t>(c);
  if (c < 127) return static_cast<uint8_t>(c);
  for (int b = 128; b < 256; ++b)
    if (kCp866ToUnicode[b] == c) return static_cast<uint8_t>(b);
  return std::nullopt;
}

// Decodes one UTF-8 character from s at i, advancing i; U+FFFD for a broken sequence.
constexpr char32_t DecodeUtf8(std::string_view s, std::size_t& i) {
  auto b0 = static_cast<unsigned char>(s[i++]);
  if (b0 < 0x80) return b0;
  int extra = b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : b0 >= 0xC0 ? 1 : -1;
  if (extra < 0) return 0xFFFD;
  char32_t c = b0 & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
    c = (c << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  }
  return c;
}

// The length of the well-formed UTF-8 character whose bytes at(0), at(1), ... give
// (a negative value where there are no more), or 0 if they form none: a stray
// continuation byte, an overlong form, a surrogate, a cut sequence.
template <class At>
constexpr std::size_t WellFormedUtf8Length(At at) {
  int b0 = at(0);
  if (b0 < 0) return 0;
  if (b0 < 0x80) return 1;
  std::size_t n = b0 >= 0xC2 && b0 <= 0xDF ? 2 : b0 >= 0xE0 && b0 <= 0xEF ? 3 : b0 >= 0xF0 && b0 <= 0xF4 ? 4 : 0;
  if (n == 0) return 0;
  int lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
  if (b0 == 0xE0) lo = 0xA0;
  if (b0 == 0xED) hi = 0x9F;
  if (b0 == 0xF0) lo = 0x90;
  if (b0 == 0xF4) hi = 0x8F;
  int b1 = at(1);
  if (b1 < lo || b1 > hi) return 0;
  for (std::size_t k = 2; k < n; ++k) {
    int b = at(k);
    if (b < 0 || (b & 0xC0) != 0x80) return 0;
  }
  return n;
}

void AppendUtf8(std::string& out, char32_t c);

// Bytes 0-127 stay as they are (a program's output and a path keep their control bytes);
// 128-255 become their Cyrillic and box-drawing characters.
std::string Cp866ToUtf8(std::string_view bytes);
// Characters without a code page 866 byte are dropped.
std::string Utf8ToCp866(std::string_view utf8);

// A UTF-8 literal turned into code page 866 bytes at compile time, so that the
// system's own texts stand readable in the source and exact in the program.
template <std::size_t N>
struct Cp866Literal {
  char data[N]{};
  std::size_t size = 0;
  constexpr std::string_view view() const { return {data, size}; }
  constexpr operator std::string_view() const { return view(); }
};

template <std::size_t N>
consteval Cp866Literal<N> Cp866(const char (&utf8)[N]) {
  Cp866Literal<N> out;
  std::string_view s(utf8, N - 1);
  std::size_t i = 0;
  while (i < s.size()) {
    auto byte = UnicodeToCp866(DecodeUtf8(s, i));
    if (!byte) throw "character without a code page 866 byte";
    out.data[out.size++] = static_cast<char>(*byte);
  }
  return out;
}

}  // namespace setkohod
