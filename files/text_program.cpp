#include "files/text_program.h"

#include <cstdio>
#include <optional>

#include "keys/cp866.h"

namespace setkohod {

namespace {

// The length of the well-formed UTF-8 character at s[i], or 0 if the bytes there are none.
std::size_t Utf8Length(std::string_view s, std::size_t i) {
  return WellFormedUtf8Length(
      [&](std::size_t k) { return i + k < s.size() ? int{static_cast<uint8_t>(s[i + k])} : -1; });
}

// The byte a character of a text stands for: code page 866's, or a control byte's PC
// glyph, which a saved text holds in its place.
std::optional<uint8_t> CellByte(char32_t c) {
  if (std::optional<uint8_t> b = UnicodeToCp866(c)) return b;
  for (int b = 1; b < 32; ++b)
    if (kCp866ToUnicode[b] == c && b != 13 && b != 26) return static_cast<uint8_t>(b);
  if (kCp866ToUnicode[127] == c) return uint8_t{127};
  return std::nullopt;
}

// Walks a text by the rules both readers share: a byte order mark is no character,
// Ctrl-Z ends the text, LF and CR LF end a line (a lone CR too if loneCrEnds, else it
// is an error), and each character must stand for a cell byte. lineEnd() comes at each
// line end, cell(line, column, character, byte) at each character; an error from cell
// ends the walk. Lines and columns count from 1, columns in characters.
template <class LineEnd, class Cell>
TextProgramError WalkText(std::string_view utf8, bool loneCrEnds, LineEnd lineEnd, Cell cell) {
  std::size_t i = utf8.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  int line = 1, column = 0;
  while (i < utf8.size()) {
    char ch = utf8[i];
    // Ctrl-Z ends the text as it ends a program file: DOS text files end with one, and
    // a cell holding it could not be saved as a program file and loaded back.
    if (ch == '\x1A') break;
    bool crLf = ch == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n';
    if (ch == '\n' || crLf || (ch == '\r' && loneCrEnds)) {
      i += crLf ? 2 : 1;
      ++line;
      column = 0;
      lineEnd();
      continue;
    }
    ++column;
    if (ch == '\r') return {TextProgramError::LoneCr, line, column, 13};
    std::size_t n = Utf8Length(utf8, i);
    if (n == 0) return {TextProgramError::BadUtf8, line, column, 0};
    std::size_t at = i;
    char32_t c = DecodeUtf8(utf8, at);
    i += n;
    std::optional<uint8_t> b = CellByte(c);
    if (!b) return {TextProgramError::NotInCodePage, line, column, c};
    if (TextProgramError e = cell(line, column, c, *b); e.failed()) return e;
  }
  return {};
}

}  // namespace

TextProgramError ParseTextProgram(std::string_view utf8, Grid& grid) {
  Grid out{};
  TextProgramError e = WalkText(
      utf8, false, [] {},
      [&out](int line, int column, char32_t c, uint8_t b) -> TextProgramError {
        if (column > kFieldWidth) return {TextProgramError::LineTooLong, line, column, c};
        // Empty lines past the last row hold nothing, so they may stand; a character
        // there would be lost.
        if (line > kFieldHeight) return {TextProgramError::TooManyLines, line, column, c};
        out[CellIndex(column, line)] = b;
        return {};
      });
  if (!e.failed()) grid = out;
  return e;
}

TextProgramError ParsePastedText(std::string_view utf8, std::vector<std::string>& lines) {
  std::vector<std::string> out(1);
  TextProgramError e = WalkText(
      utf8, true, [&out] { out.emplace_back(); },
      [&out](int, int, char32_t, uint8_t b) -> TextProgramError {
        out.back() += static_cast<char>(b);
        return {};
      });
  if (e.failed()) return e;
  if (out.back().empty()) out.pop_back();  // the last line's end, or no text at all
  lines = std::move(out);
  return {};
}

bool HasLoneLineFeed(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) return true;
  return false;
}

std::string FormatTextProgram(const Grid& grid) {
  auto rowEnd = [&](int y) {  // the row's last cell that is not empty, or 0
    int end = kFieldWidth;
    while (end > 0 && grid[CellIndex(end, y)] == 0) --end;
    return end;
  };
  int rows = kFieldHeight;
  while (rows > 0 && rowEnd(rows) == 0) --rows;
  std::string out;
  for (int y = 1; y <= rows; ++y) {
    for (int x = 1, end = rowEnd(y); x <= end; ++x) {
      uint8_t b = grid[CellIndex(x, y)];
      if (b == 0)
        out += '\0';
      else if (b < 32 || b >= 127)
        AppendUtf8(out, kCp866ToUnicode[b]);
      else
        out += static_cast<char>(b);
    }
    out += '\n';
  }
  return out;
}

std::string TextProgramMessage(const TextProgramError& e) {
  std::string where = "строка " + std::to_string(e.line) + ", столбец " + std::to_string(e.column) + ": ";
  switch (e.kind) {
    case TextProgramError::None: return {};
    case TextProgramError::BadUtf8: return where + "байты не в кодировке UTF-8";
    case TextProgramError::NotInCodePage: {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(e.character));
      std::string glyph;
      if (e.character >= 0xA0) {
        AppendUtf8(glyph, e.character);
        glyph = "«" + glyph + "» ";
      }
      return where + "символа " + glyph + "(" + code + ") нет в кодовой странице 866";
    }
    case TextProgramError::LoneCr: return where + "CR без LF за ним; строки кончаются на LF или CR LF";
    case TextProgramError::LineTooLong:
      return "строка " + std::to_string(e.line) + " длиннее " + std::to_string(kFieldWidth) + " символов";
    case TextProgramError::TooManyLines:
      return "в тексте больше " + std::to_string(kFieldHeight) + " строк (строка " + std::to_string(e.line) +
             " не пуста)";
  }
  return {};
}

}  // namespace setkohod
