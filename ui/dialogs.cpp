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
constexpr auto kLabelText = Cp866("Путь к файлу (запишется текстом UTF-8)");
constexpr auto kLabelProgram = Cp866("Путь к файлу (запишется файлом проги)");
constexpr auto kReadAsText = Cp866("Прочитан как текст (UTF-8)");
constexpr auto kTextFailed = Cp866("Не загружено, текст: ");
constexpr auto kQuitTitle = Cp866("Выход");
constexpr auto kUnsaved = Cp866("В сетке есть несохранённые изменения.");
constexpr auto kQuitKeys = Cp866("Enter - выйти без сохранения, другая - назад");

// Box, label and the typed path; the path as the file system names it (UTF-8).
std::string AskPath(Console& con, WindowState& windows, std::string_view title, std::string_view label = {}) {
  if (label.empty()) return Cp866ToUtf8(AskLine(con, windows, title, kLabel.view(), 27));
  return Cp866ToUtf8(AskLine(con, windows, title, label, 35 - static_cast<int>(label.size()) / 2));
}

// Two lines inside the box, then a key.
void ShowInBox(Console& con, std::string_view first, std::string_view second) {
  ConsoleSetForeground(con, 15);
  ConsoleSetBackground(con, 2);
  for (int row : {12, 13}) {
    ConsoleGoto(con, 11, row);
    ConsolePutText(con, std::string(49, ' '));
  }
  ConsoleGoto(con, 12, 12);
  ConsolePutText(con, first.substr(0, 47));
  ConsoleGoto(con, 12, 13);
  ConsolePutText(con, second);
  ConsoleGoto(con, 1, 1);
  ConsoleReadWholeKey(con);  // any key, an extended one with its scan code
}

// The reason inside the box, then a key; the dialog then ends as after a cancel.
void ShowFailure(Console& con, std::string_view what, int error) {
  ShowInBox(con, std::string(what) + std::string(FileErrorReason(error)), kPressKey.view());
}

}  // namespace

std::string AskLine(Console& con, WindowState& windows, std::string_view title, std::string_view label,
                    int labelColumn) {
  windows.BoxColor = 2;
  DrawBox(con, windows, 10, 10, 50, 4, 15, title);
  windows.BoxColor = 1;
  ConsoleGoto(con, labelColumn, 11);
  ConsolePutText(con, label);
  ConsoleGoto(con, 12, 12);
  return ConsoleReadLine(con);
}

void SaveDialog(Console& con, const Machine& m, LoadedFile& file, WindowState& windows, const uint8_t* breakpoints,
                bool sayForm) {
  std::string_view label;
  if (sayForm) label = file.TextFile ? kLabelText.view() : kLabelProgram.view();
  std::string path = AskPath(con, windows, kSaveTitle.view(), label);
  if (!path.empty()) {
    // A program read from a text file goes back as text, to that file or any other.
    const Grid& grid = m.Playfield;
    FileStatus status = SaveFile(file.TextFile ? FormatTextProgram(grid) : FormatProgram(grid), path);
    if (status.ok()) {
      RecoveryNoteFile(path, m.Playfield);
      file.FileName = path;
      file.SavedGrid = m.Playfield;
    } else
      ShowFailure(con, kSaveFailed.view(), status.error);
  }
  RedrawRect(con, m, breakpoints, 10, 10, 16, 14);
  RedrawRect(con, m, breakpoints, 55, 10, 60, 14);
}

bool LoadDialog(Console& con, Machine& m, LoadedFile& file, WindowState& windows, bool readsText) {
  std::string path = AskPath(con, windows, kLoadTitle.view());
  if (path.empty()) return false;
  bool text = false;
  FileStatus status;
  if (!readsText) {
    status = LoadProgram(m, path);
  } else {
    // The file's bytes once, then read as the one or the other: up to a Ctrl-Z, or a
    // mebibyte, which holds a text program (25 lines of 80 characters) many times over.
    constexpr std::size_t kEnough = 1u << 20;
    std::string bytes;
    status = ReadFileBytes(path, kMaxProgramFileRead, [&](std::string_view piece) {
      bytes.append(piece);
      return piece.find('\x1A') != std::string_view::npos || bytes.size() >= kEnough;
    });
    if (status.ok() && HasLoneLineFeed(bytes)) {
      TextProgramError error = ParseTextProgram(bytes, m.Playfield);
      if (error.failed()) {
        std::string reason = std::string(kTextFailed.view()) + Utf8ToCp866(TextProgramMessage(error));
        ShowInBox(con, reason, reason.size() > 47 ? std::string_view(reason).substr(47) : kPressKey.view());
        return false;
      }
      text = true;
    } else if (status.ok()) {
      m.Playfield = ParseProgram(bytes);
    }
  }
  if (!status.ok()) {
    ShowFailure(con, kLoadFailed.view(), status.error);
    return false;
  }
  file.TextFile = text;  // saved back in the form it came in
  file.FileName = path;
  file.SavedGrid = m.Playfield;
  RecoveryNoteFile(path, m.Playfield);
  if (text) ShowInBox(con, kReadAsText.view(), kPressKey.view());
  return true;
}

bool QuitUnsavedDialog(Console& con, WindowState& windows) {
  windows.BoxColor = 4;
  DrawBox(con, windows, 10, 10, 50, 4, 22, kQuitTitle.view());
  windows.BoxColor = 1;
  ConsoleGoto(con, 12, 11);
  ConsolePutText(con, kUnsaved.view());
  ConsoleGoto(con, 12, 12);
  ConsolePutText(con, kQuitKeys.view());
  ConsoleGoto(con, 1, 1);
  Key key = ConsoleReadWholeKey(con);
  return !key.extended && key.code == kKeyEnter;
}

}  // namespace setkohod
