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
std::string AskPath(App& app, std::string_view title) {
  app.BoxColor = 2;
  DrawBox(app, 10, 10, 50, 4, 15, title);
  app.BoxColor = 1;
  ConsoleGoto(app.con, 27, 11);
  ConsolePutText(app.con, kLabel.view());
  ConsoleGoto(app.con, 12, 12);
  return Cp866ToUtf8(ConsoleReadLine(app.con));
}

// The reason inside the box, then a key; the dialog then ends as after a cancel.
void ShowFailure(App& app, std::string_view what, int error) {
  Console& con = app.con;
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

void SaveDialog(App& app) {
  std::string path = AskPath(app, kSaveTitle.view());
  if (!path.empty()) {
    // A program read from a text file goes back as text, to that file or any other.
    const Grid& grid = app.m.Playfield;
    FileStatus status = SaveFile(app.TextFile ? FormatTextProgram(grid) : FormatProgram(grid), path);
    if (status.ok())
      RecoveryNoteFile(path, app.m.Playfield);
    else
      ShowFailure(app, kSaveFailed.view(), status.error);
  }
  RedrawRect(app, 10, 10, 16, 14);
  RedrawRect(app, 55, 10, 60, 14);
}

void LoadDialog(App& app) {
  std::string path = AskPath(app, kLoadTitle.view());
  if (path.empty()) return;
  FileStatus status = LoadProgram(app.m, path);
  if (status.ok()) {
    app.TextFile = false;  // the dialog reads program files
    RecoveryNoteFile(path, app.m.Playfield);
  } else {
    ShowFailure(app, kLoadFailed.view(), status.error);
  }
}

}  // namespace setkohod
