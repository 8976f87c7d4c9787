#include "ui/dialogs.h"

#include "files/file_errors.h"
#include "files/program_file.h"
#include "files/recovery.h"
#include "files/text_program.h"
#include "keys/cp866.h"
#include "keys/key_codes.h"
#include "ui/box.h"
#include "ui/display.h"

namespace setkohod {

namespace {

constexpr auto kSaveTitle = Cp866("Сохранение проги");
constexpr auto kLoadTitle = Cp866("Открытие проги");
constexpr auto kLabel = Cp866("Путь к файлу");
constexpr auto kSaveFailed = Cp866("Не сохранено: ");
constexpr auto kLoadFailed = Cp866("Не загружено: ");
constexpr auto kPressKey = Cp866("Нажмите любую клавишу");

// Box, label and the typed path; the path as the file system names it (UTF-8).
std::string AskPath(Console& con, WindowState& windows, std::string_view title) {
  windows.BoxColor = 2;
  DrawBox(con, windows, 10, 10, 50, 4, 15, title);
  windows.BoxColor = 1;
  ConsoleGoto(con, 27, 11);
  ConsolePutText(con, kLabel.view());
  ConsoleGoto(con, 12, 12);
  return Cp866ToUtf8(ConsoleReadLine(con));
}

// The reason inside the box, then a key; the dialog then ends as after a cancel.
void ShowFailure(Console& con, std::string_view what, int error) {
  ConsoleSetForeground(con, 15);
  ConsoleSetBackground(con, 2);
  for (int row : {12, 13}) {
    ConsoleGoto(con, 11, row);
    ConsolePutText(con, std::string(49, ' '));
  }
  ConsoleGoto(con, 12, 12);
  ConsolePutText(con, what);
  ConsolePutText(con, FileErrorReason(error));
  ConsoleGoto(con, 12, 13);
  ConsolePutText(con, kPressKey.view());
  ConsoleGoto(con, 1, 1);
  ConsoleReadWholeKey(con);  // any key, an extended one with its scan code
}

}  // namespace

void SaveDialog(Console& con, const Machine& m, const EditorState& editor, WindowState& windows,
                const uint8_t* breakpoints) {
  std::string path = AskPath(con, windows, kSaveTitle.view());
  if (!path.empty()) {
    // A program read from a text file goes back as text, to that file or any other.
    const Grid& grid = m.Playfield;
    FileStatus status = SaveFile(editor.TextFile ? FormatTextProgram(grid) : FormatProgram(grid), path);
    if (status.ok())
      RecoveryNoteFile(path, m.Playfield);
    else
      ShowFailure(con, kSaveFailed.view(), status.error);
  }
  RedrawRect(con, m, breakpoints, 10, 10, 16, 14);
  RedrawRect(con, m, breakpoints, 55, 10, 60, 14);
}

bool LoadDialog(Console& con, Machine& m, EditorState& editor, WindowState& windows) {
  std::string path = AskPath(con, windows, kLoadTitle.view());
  if (path.empty()) return false;
  FileStatus status = LoadProgram(m, path);
  if (!status.ok()) {
    ShowFailure(con, kLoadFailed.view(), status.error);
    return false;
  }
  editor.TextFile = false;  // the dialog reads program files
  RecoveryNoteFile(path, m.Playfield);
  return true;
}

}  // namespace setkohod
