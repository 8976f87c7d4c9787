#pragma once
// Programs kept as ordinary text files: UTF-8, lines ended by LF or CR LF, each line a
// row of the grid converted to code page 866; Ctrl-Z ends the text. Nothing is ever
// cut: a character the code page lacks, a line beyond 80 characters or text beyond 25
// lines is an error.
#include <string>
#include <string_view>
#include <vector>

#include "files/program_file.h"

namespace setkohod {

struct TextProgramError {
  enum Kind { None, BadUtf8, NotInCodePage, LoneCr, LineTooLong, TooManyLines };
  Kind kind = None;
  int line = 0;    // 1-based
  int column = 0;  // 1-based, in characters
  char32_t character = 0;
  bool failed() const { return kind != None; }
};

// Fills grid from the text; on an error the grid is left as it was. Short lines and
// missing lines are empty cells (byte 0). Besides code page 866's characters, the PC
// glyphs of bytes 1-31 and 127 (U+263A and so on, as the screen shows them) stand for
// their bytes, except those of 13 and 26, which never are in a cell.
TextProgramError ParseTextProgram(std::string_view utf8, Grid& grid);
// The grid as a text that ParseTextProgram reads back to the same grid: UTF-8, lines
// ended by LF, each row without its trailing empty cells, no trailing empty rows (an
// empty grid is an empty text). Bytes 1-31 and 127 are written as their PC glyphs, so
// that 10 breaks no line; an inner empty cell is U+0000.
std::string FormatTextProgram(const Grid& grid);
// A text pasted into the terminal, by the same rules for characters, as lines of code
// page 866 bytes of any length and number: a line ends in LF, CR LF or a lone CR (what
// terminals send for the line ends of a paste); a line end at the very end starts no
// line. On an error lines is left as it was; LoneCr and the limits are never errors here.
TextProgramError ParsePastedText(std::string_view utf8, std::vector<std::string>& lines);
// A file the load dialog reads as text rather than as a program file: it has a line
// feed without its carriage return, which no program file written as one has.
bool HasLoneLineFeed(std::string_view bytes);
// The error in Russian (UTF-8), for stderr.
std::string TextProgramMessage(const TextProgramError& error);

}  // namespace setkohod
