#include "ui/dialogs.h"

#include <cerrno>

#include "files/program_file.h"
#include "files/recovery.h"
#include "files/text_program.h"
#include "keys/key_codes.h"
#include "text/cp866.h"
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
  if (ConsoleReadKey(con) == kExtendedKey) ConsoleReadKey(con);  // an extended key's scan code too
}

}  // namespace

std::string FileErrorReason(int error) {
  // Each fits the box after "Не сохранено: " (34 characters), as the tests check.
  switch (error) {
    case ENOENT: return std::string(Cp866("нет такого файла"));
    case EACCES:
    case EPERM: return std::string(Cp866("нет доступа"));
    case EISDIR: return std::string(Cp866("это папка"));
    case ENOTDIR: return std::string(Cp866("нет такой папки"));
    case ENOSPC:
    case EDQUOT: return std::string(Cp866("нет места на диске"));
    case EROFS: return std::string(Cp866("диск только для чтения"));
    case ENAMETOOLONG: return std::string(Cp866("слишком длинное имя"));
    case ELOOP: return std::string(Cp866("ссылки по кругу"));
    case EBUSY:
    case ETXTBSY: return std::string(Cp866("файл занят"));
    case kErrorEndless: return std::string(Cp866("файл не кончается"));
    case ENXIO:
    case EAGAIN:
    case kErrorNotReady: return std::string(Cp866("файл не готов"));
    case kErrorTerminal: return std::string(Cp866("это терминал"));
    case kErrorNotAFile: return std::string(Cp866("это не обычный файл"));
    case kErrorForeignLink: return std::string(Cp866("чужая ссылка в общей папке"));
    case EBADF: return std::string(Cp866("файл закрыт"));
    // A name the file system does not take (a colon on FAT, say), or an operation
    // the file refuses.
    case EINVAL: return std::string(Cp866("недопустимое имя или действие"));
    case EILSEQ: return std::string(Cp866("недопустимое имя файла"));
    case EIO:
    case EREMOTEIO: return std::string(Cp866("сбой ввода-вывода"));
    case EFBIG:
    case EOVERFLOW: return std::string(Cp866("файл слишком велик"));
    case EMFILE:
    case ENFILE: return std::string(Cp866("открыто слишком много файлов"));
    case ENOMEM:
    case ENOBUFS: return std::string(Cp866("не хватает памяти"));
    case EXDEV: return std::string(Cp866("файл на другой файловой системе"));
    case EEXIST: return std::string(Cp866("такой файл уже есть"));
    case ENODEV: return std::string(Cp866("нет такого устройства"));
    case ENOMEDIUM: return std::string(Cp866("в устройстве нет носителя"));
    case EMLINK: return std::string(Cp866("слишком много ссылок на файл"));
    case EPIPE: return std::string(Cp866("канал закрыт"));
    case EINTR: return std::string(Cp866("прервано сигналом"));
    case ENOTSUP:
    case ENOSYS: return std::string(Cp866("действие не поддерживается"));
    case EUCLEAN: return std::string(Cp866("файловая система повреждена"));
    case ESTALE: return std::string(Cp866("файл исчез с сетевого диска"));
    case ETIMEDOUT: return std::string(Cp866("устройство не ответило вовремя"));
    // A network file system's server, or a FUSE file system whose daemon is gone.
    case ENOTCONN:
    case ECONNABORTED:
    case ECONNREFUSED:
    case ECONNRESET:
    case ENETDOWN:
    case ENETUNREACH:
    case EHOSTDOWN:
    case EHOSTUNREACH: return std::string(Cp866("нет связи с файловой системой"));
    case ENOKEY: return std::string(Cp866("нет ключа шифрования"));
    case ENOLCK: return std::string(Cp866("нельзя заблокировать файл"));
    // Nothing a load or save should meet; the code is for whoever reads a report.
    default: return std::string(Cp866("непредвиденная ошибка (код ")) + std::to_string(error) + ")";
  }
}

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
