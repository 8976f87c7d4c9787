#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <iterator>
#include <set>
#include <string>

#include "files/file_errors.h"
#include "files/program_file.h"
#include "keys/key_codes.h"

#include "files/program_source.h"
#include "harness.h"
#include "keys/cp866.h"
#include "temp_dir.h"
#include "ui/dialogs.h"
#include "ui/display.h"
#include "ui/driver.h"
#include "ui/start_file.h"

namespace setkohod {
namespace {

using testing::AttrOf;
using testing::Harness;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

struct Dialog : Harness {
  Dialog() {
    StartUp(*app);
    for (int y = 1; y <= 25; ++y)
      for (int x = 1; x <= 80; ++x) app->m.Cell(x, y) = '.';
    DrawField(con, app->m, kNoBreakpoints);
  }
  // The path as typed: UTF-8 here, code page 866 keys.
  ScriptedBackend& Type(const std::string& utf8) { return keys.Text(Utf8ToCp866(utf8)); }
  void Save() { SaveDialog(con, app->m, app->file, app->windows, kNoBreakpoints); }
  void Load() { LoadDialog(con, app->m, app->file, app->windows); }
};

TEST(Dialogs, SaveBoxLabelEchoAndTheRedrawnEnds) {
  Dialog d;
  TempDir dir;
  std::string path = dir / "prog.bf";
  d.Type(path).Key(13);
  d.Save();
  EXPECT_EQ(ReadFile(path).size(), 2050u);
  EXPECT_EQ(d.Row(10, 17, 54), "════════Сохранение проги══════════[↓][");
  EXPECT_EQ(d.Row(11, 27, 38), "Путь к файлу");
  EXPECT_EQ(d.Attr(27, 11), AttrOf(15, 2));
  // Columns 10-16 show the grid again, so the echo is seen from column 17 on.
  EXPECT_EQ(d.Row(12, 17, 11 + static_cast<int>(path.size())), path.substr(5));
  EXPECT_EQ(d.Attr(17, 12), AttrOf(15, 2));
  EXPECT_EQ(d.app->windows.BoxColor, 1);
  // The box's ends show the grid again, white on black; its middle stays for the menu.
  for (int y = 10; y <= 14; ++y) {
    for (int x : {10, 16, 55, 60}) {
      EXPECT_EQ(d.Byte(x, y), '.') << x << "," << y;
      EXPECT_EQ(d.Attr(x, y), AttrOf(15, 0)) << x << "," << y;
    }
    EXPECT_NE(d.Byte(17, y), '.');
    EXPECT_NE(d.Byte(54, y), '.');
  }
}

TEST(Dialogs, EmptyPathCancels) {
  TempDir dir;
  Dialog d;
  d.keys.Text("ab").Key(27).Key(13);  // Esc only erases; Enter on the empty line cancels
  d.Save();
  EXPECT_EQ(d.Byte(10, 12), '.');
  Dialog l;
  l.keys.Key(13);
  auto before = l.app->m.Playfield;
  l.Load();
  EXPECT_EQ(l.app->m.Playfield, before);
  EXPECT_EQ(l.Row(10, 25, 38), "Открытие проги");
}

TEST(Dialogs, LongPathSpillsPastTheBoxAndOntoRow13) {
  Dialog d;
  std::string path = "/nonexistent/" + std::string(60, 'p');  // 73 characters
  d.Type(path).Key(13).Key(' ');
  d.Save();
  // 69 characters fill columns 12-80 of row 12; the 70th starts row 13.
  EXPECT_EQ(d.Byte(61, 12), 'p');
  EXPECT_EQ(d.Byte(80, 12), 'p');
  EXPECT_EQ(d.Byte(1, 13), 'p');
  EXPECT_EQ(d.Byte(4, 13), 'p');
}

TEST(Dialogs, SavedUnderACyrillicNameAndLoadedBack) {
  TempDir dir;
  std::string path = dir / "программа.bf";
  Dialog d;
  d.app->m.Cell(1, 1) = 0xA0;  // "а"
  d.Type(path).Key(13);
  d.Save();
  ASSERT_EQ(ReadFile(path).size(), 2050u);

  Harness h;
  h.keys.Extended(80).Key(13);  // "[ ] Загрузить прогу"
  h.keys.Text(Utf8ToCp866(path)).Key(13);
  h.RunDriver();
  EXPECT_EQ(h.app->m.Cell(1, 1), 0xA0);
  EXPECT_EQ(h.app->m.Cell(2, 1), '.');
  EXPECT_EQ(h.Byte(1, 1), 0xA0);            // the grid is drawn after the dialog
  EXPECT_EQ(h.Attr(12, 5), AttrOf(14, 6));  // the highlight where it was
}

TEST(Dialogs, FailuresAreShownInTheBoxAndLoseNothing) {
  TempDir dir;
  WriteFile(dir / "keep.bf", "old");
  // Targets that are not plain files live elsewhere, so dir holds only keep.bf.
  TempDir odd;
  mkfifo((odd / "pipe").c_str(), 0600);
  WriteFile(odd / "victim", "old");
  mkdir((odd / "shared").c_str(), 01777);
  chmod((odd / "shared").c_str(), 01777);
  symlink((odd / "victim").c_str(), (odd / "shared/link").c_str());
  lchown((odd / "shared/link").c_str(), 65534, 65534);
  int pty = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_TRUE(pty >= 0 && grantpt(pty) == 0 && unlockpt(pty) == 0);
  std::string terminal = ptsname(pty);
  struct {
    bool save;
    std::string path;
    std::string message;
  } cases[] = {
      {false, dir / "missing.bf", "Не загружено: нет такого файла"},
      {false, dir.path.string(), "Не загружено: это папка"},
      {true, dir / "no/such.bf", "Не сохранено: нет такой папки"},
      {false, dir / "no/such.bf", "Не загружено: нет такой папки"},
      {true, "/dev/full", "Не сохранено: нет места на диске"},
      {true, odd / "pipe", "Не сохранено: файл не готов"},  // nobody reads it
      {false, terminal, "Не загружено: это терминал"},
      {true, odd / "shared/link", "Не сохранено: чужая ссылка в общей папке"},
      {true, "/proc/version", "Не сохранено: это не обычный файл"},  // the kernel's
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Dialog d;
    auto before = d.app->m.Playfield;
    d.Type(c.path).Key(13).Extended(72);  // any key, an extended one too
    c.save ? d.Save() : d.Load();
    EXPECT_TRUE(d.keys.Done());
    EXPECT_TRUE(d.app->con.keys.empty());  // its scan code was taken as well
    EXPECT_EQ(d.app->m.Playfield, before);
    // After a save, columns 10-16 show the grid again: compare from column 17.
    std::u32string message;
    for (size_t i = 0; i < c.message.size();) message += DecodeUtf8(c.message, i);
    std::string tail;
    for (char32_t ch : message.substr(5)) AppendUtf8(tail, ch);
    EXPECT_EQ(d.Row(12, 17, 11 + static_cast<int>(message.size())), tail);
    EXPECT_EQ(d.Row(13, 17, 32), "те любую клавишу");
    EXPECT_EQ(d.Attr(17, 12), AttrOf(15, 2));
  }
  EXPECT_EQ(ReadFile(dir / "keep.bf"), "old");
  EXPECT_EQ(ReadFile(odd / "victim"), "old");
  EXPECT_EQ(dir.Count(), 1);
  close(pty);
}

// setkohod --text FILE, then "Сохранить прогу" back to FILE with Ctrl-F and Enter, as a
// user would: the file stays a text, in either mode. A load through the dialog or a new
// program makes the grid a program file again; a failed load changes nothing.
TEST(Dialogs, AProgramFromATextFileIsSavedAsText) {
  // As a save writes it: LF ends, no trailing empty cells or rows; a space, a control
  // byte's glyph and Cyrillic in the cells.
  const std::string canonical = "v  \"ok\"\n>\"\u00A0Жёлтый ☺\",,,,,,,,,,@\n\n" + std::string(79, 'x') + "#\n";
  // Read the same way, written otherwise: a byte order mark, CR LF, a tab, trailing empty
  // lines and a Ctrl-Z at the end.
  const std::string dos = "\xEF\xBB\xBFv  \"ok\"\r\n>\"\tЖ\"@\r\n\r\n\r\n\x1A";
  for (bool debug : {false, true}) {
    for (const std::string& original : {canonical, dos}) {
      SCOPED_TRACE(::testing::PrintToString(original) + (debug ? " --debug" : ""));
      TempDir dir;
      std::string path = dir / "прога.txt";
      WriteFile(path, original);
      chmod(path.c_str(), 0640);
      ino_t before = 0;
      {
        struct stat st {};
        stat(path.c_str(), &st);
        before = st.st_ino;
      }
      Machine loaded;
      ASSERT_TRUE(LoadProgramSource(loaded, path, true).ok);

      Harness h;
      h.app->Debug = debug;
      StartWithFile(h.con, h.app->m, h.app->file, loaded.Playfield, path, true);
      h.keys.Text("PP").Key(13).Key(kKeyCtrlF).Key(13);  // "[ ] Сохранить прогу", Ctrl-F, Enter
      h.RunDriver(true);
      ASSERT_TRUE(h.keys.Done());
      std::string saved = ReadFile(path);
      EXPECT_EQ(saved, original == canonical ? canonical : "v  \"ok\"\n>\"○Ж\"@\n");
      Machine again;
      ASSERT_TRUE(LoadProgramSource(again, path, true).ok);
      EXPECT_EQ(again.Playfield, loaded.Playfield);
      EXPECT_EQ(h.app->m.Playfield, loaded.Playfield);
      // Saved as any program is: a new file renamed over the old one, its permissions kept.
      struct stat st {};
      stat(path.c_str(), &st);
      EXPECT_NE(st.st_ino, before);
      EXPECT_EQ(st.st_mode & 07777, 0640u);
      EXPECT_EQ(dir.Count(), 1);

      // A load that fails leaves the grid and its form; one that succeeds reads a program
      // file, and so does the save after it.
      WriteFile(dir / "prog.bf", FormatProgram(loaded.Playfield));
      h.keys.Text("P").Key(13).Text(Utf8ToCp866(dir / "missing.bf")).Key(13).Key(' ');
      h.keys.Text("PP").Key(13).Text(Utf8ToCp866(dir / "after_failed_load.txt")).Key(13);
      h.keys.Text("P").Key(13).Text(Utf8ToCp866(dir / "prog.bf")).Key(13);
      h.keys.Text("PP").Key(13).Text(Utf8ToCp866(dir / "after_load.bf")).Key(13);
      h.RunDriver();
      EXPECT_EQ(ReadFile(dir / "after_failed_load.txt"), saved);
      EXPECT_EQ(ReadFile(dir / "after_load.bf"), FormatProgram(loaded.Playfield));
    }
  }
  // "Новая прога" empties the grid: what is saved after it is a program file.
  TempDir dir;
  WriteFile(dir / "prog.txt", canonical);
  Machine loaded;
  ASSERT_TRUE(LoadProgramSource(loaded, dir / "prog.txt", true).ok);
  Harness h;
  StartWithFile(h.con, h.app->m, h.app->file, loaded.Playfield, dir / "prog.txt", true);
  h.keys.Text("PPP").Key(13).Text("@").Extended(kScanF8);  // a new program, "@", back to the menu
  h.keys.Text("PP").Key(13).Key(kKeyCtrlF).Key(13);
  h.RunDriver(true);
  ASSERT_TRUE(h.keys.Done());
  Grid typed{};
  typed[4 * kFieldWidth + 11] = '@';  // where the editor's cursor starts
  EXPECT_EQ(ReadFile(dir / "prog.txt"), FormatProgram(typed));
}

TEST(Dialogs, EveryFileErrorHasItsOwnReason) {
  // A reason of its own for each code the file routines give (the others below).
  const int codes[] = {
      ENOENT, EACCES, EISDIR,        ENOTDIR,        ENOSPC,         EROFS,          ENAMETOOLONG,
      ELOOP,  EBUSY,  kErrorEndless, kErrorNotReady, kErrorTerminal, kErrorNotAFile, kErrorForeignLink};
  std::set<std::string> reasons;
  for (int code : codes) {
    std::string reason = FileErrorReason(code);
    EXPECT_EQ(reason.find(Cp866("ошибка").view()), std::string::npos) << code;
    reasons.insert(reason);
  }
  EXPECT_EQ(reasons.size(), std::size(codes));
}

// What a load or save may meet, each said in Russian and short enough for the box: its
// line holds 34 characters after "Не сохранено: " (columns 26-59, the frame at 60).
TEST(Dialogs, FileErrorsSaidInRussianWithinTheBox) {
  const struct {
    int code;
    const char* reason;
  } kReasons[] = {
      {ENOENT, "нет такого файла"},
      {EACCES, "нет доступа"},
      {EPERM, "нет доступа"},
      {ENOSPC, "нет места на диске"},
      {kErrorForeignLink, "чужая ссылка в общей папке"},
      {EBADF, "файл закрыт"},
      {EINVAL, "недопустимое имя или действие"},
      {EIO, "сбой ввода-вывода"},
      {EFBIG, "файл слишком велик"},
      {EOVERFLOW, "файл слишком велик"},
      {EMFILE, "открыто слишком много файлов"},
      {ENFILE, "открыто слишком много файлов"},
      {ENOMEM, "не хватает памяти"},
      {EXDEV, "файл на другой файловой системе"},
      {EEXIST, "такой файл уже есть"},
      {ENODEV, "нет такого устройства"},
      {EMLINK, "слишком много ссылок на файл"},
      {EPIPE, "канал закрыт"},
      {EINTR, "прервано сигналом"},
      {EOPNOTSUPP, "действие не поддерживается"},
      {ESTALE, "файл исчез с сетевого диска"},
      {ENOTCONN, "нет связи с файловой системой"},
      {EUCLEAN, "файловая система повреждена"},
      {ETIMEDOUT, "устройство не ответило вовремя"},
      {ENOMEDIUM, "в устройстве нет носителя"},
      {EDOM, "непредвиденная ошибка (код 33)"},  // none a file routine gives
  };
  for (const auto& c : kReasons) EXPECT_EQ(Cp866ToUtf8(FileErrorReason(c.code)), c.reason) << c.code;
  // Every code, known or not: Russian letters, the code at most as an aside in brackets.
  for (int code = -5; code < 200; ++code) {
    std::string reason = FileErrorReason(code);
    EXPECT_LE(reason.size(), 34u) << code;
    std::string letters = reason.substr(0, reason.find(" (" + std::string(Cp866("код").view())));
    EXPECT_TRUE(std::none_of(letters.begin(), letters.end(),
                             [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)); }))
        << code << ": " << Cp866ToUtf8(reason);
  }
}

}  // namespace
}  // namespace setkohod
