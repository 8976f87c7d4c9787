#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "files/file_errors.h"
#include "files/program_file.h"
#include "keys/cp866.h"
#include "temp_dir.h"

namespace setkohod {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Root passes every permission check, so a check of permissions runs as nobody in a
// child process; the child's exit status is f's result.
int AsUnprivileged(const std::function<int()>& f) {
  if (geteuid() != 0) return f();
  pid_t pid = fork();
  if (pid == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(250);
    _exit(f());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 251;
}

std::string RowOf(const Grid& g, int y) {
  std::string row(reinterpret_cast<const char*>(g.data() + CellIndex(1, y)), kFieldWidth);
  return row.substr(0, row.find_last_not_of('\0') + 1);
}

TEST(ProgramFile, LoadingRules) {
  std::string longLine(100, 'L');
  std::string thirty;
  for (int i = 0; i < 30; ++i) thirty += std::to_string(i) + "\r\n";
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> rows;  // rows 1.. as loaded; all later rows empty
  };
  const Case cases[] = {
      {"empty file", "", {}},
      {"CR LF lines", "ab\r\ncd\r\n", {"ab", "cd"}},
      {"lone CR ends a line", "ab\rcd", {"ab", "cd"}},
      {"LF alone is a byte", "ab\ncd\n", {"ab\ncd\n"}},
      {"no line end at the end", "ab\r\ncd", {"ab", "cd"}},
      {"CR CR LF is a line end and an empty line", "x\r\r\ny", {"x", "", "y"}},
      {"LF in column 1 after CR LF", "a\r\n\nb\r\n", {"a", "\nb"}},
      {"Ctrl-Z ends the file",
       "1\r\n2\r\nabcde\x1a"
       "fgh\r\nmore\r\n",
       {"1", "2", "abcde"}},
      {"long line gives its first 80", longLine + "\r\nnext", {longLine.substr(0, 80), "next"}},
      {"zero bytes are cells", std::string("a\0b", 3), {std::string("a\0b", 3)}},
      {"lines after the 25th are ignored", thirty, {"0",  "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",
                                                    "9",  "10", "11", "12", "13", "14", "15", "16", "17",
                                                    "18", "19", "20", "21", "22", "23", "24"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Grid g = ParseProgram(c.bytes);
    for (int y = 1; y <= kFieldHeight; ++y)
      EXPECT_EQ(RowOf(g, y), y <= static_cast<int>(c.rows.size()) ? c.rows[y - 1] : "") << "row " << y;
  }
}

TEST(ProgramFile, SavingWritesExactBytesAndEveryByteButCrAndCtrlZComesBack) {
  TempDir dir;
  auto m = std::make_unique<Machine>();
  ASSERT_TRUE(SaveProgram(*m, dir / "empty.bf").ok());
  std::string want;
  for (int y = 0; y < 25; ++y) want += std::string(80, '\0') + "\r\n";
  EXPECT_EQ(ReadFile(dir / "empty.bf"), want);

  int value = 0;
  for (auto& cell : m->Playfield) {
    do value = (value + 1) % 256;
    while (value == 13 || value == 26);
    cell = static_cast<uint8_t>(value);
  }
  m->Cell(1, 2) = 10;  // a LF right after the CR LF of the line before
  ASSERT_TRUE(SaveProgram(*m, dir / "all.bf").ok());
  EXPECT_EQ(ReadFile(dir / "all.bf").size(), 2050u);
  auto loaded = std::make_unique<Machine>();
  ASSERT_TRUE(LoadProgram(*loaded, dir / "all.bf").ok());
  EXPECT_EQ(loaded->Playfield, m->Playfield);
  EXPECT_EQ(dir.Count(), 2);  // no temporary file left
}

TEST(ProgramFile, SaveKeepsPermissionsAndLinks) {
  TempDir dir;
  Machine m;
  WriteFile(dir / "prog.bf", "old");
  chmod((dir / "prog.bf").c_str(), 0640);
  symlink("prog.bf", (dir / "link.bf").c_str());
  ASSERT_TRUE(SaveProgram(m, dir / "link.bf").ok());
  struct stat st {};
  lstat((dir / "link.bf").c_str(), &st);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  stat((dir / "prog.bf").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(ReadFile(dir / "prog.bf").size(), 2050u);
}

TEST(ProgramFile, FailedSavesLeaveTheOldFileAndNoTemporaryFile) {
  TempDir dir;
  Machine m;
  m.Cell(1, 1) = 'N';
  WriteFile(dir / "prog.bf", "old contents");

  // Writes beyond 1000 bytes fail: the new file cannot be written whole.
  struct rlimit old {};
  getrlimit(RLIMIT_FSIZE, &old);
  auto previous = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 1000;
  setrlimit(RLIMIT_FSIZE, &small);
  FileStatus status = SaveProgram(m, dir / "prog.bf");
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, previous);
  EXPECT_EQ(status.error, EFBIG);
  EXPECT_EQ(ReadFile(dir / "prog.bf"), "old contents");
  EXPECT_EQ(dir.Count(), 1);

  EXPECT_EQ(SaveProgram(m, dir / "missing/prog.bf").error, ENOTDIR);
  EXPECT_EQ(SaveProgram(m, dir.path.string()).error, EISDIR);
  EXPECT_EQ(SaveProgram(m, "/dev/full").error, ENOSPC);
  EXPECT_EQ(dir.Count(), 1);

  chmod((dir / "prog.bf").c_str(), 0644);
  chmod(dir.path.c_str(), 0555);  // a read-only directory
  EXPECT_EQ(AsUnprivileged([&] { return SaveProgram(m, dir / "prog.bf").error; }), EACCES);
  chmod(dir.path.c_str(), 0755);
  EXPECT_EQ(ReadFile(dir / "prog.bf"), "old contents");
  EXPECT_EQ(dir.Count(), 1);
}

TEST(ProgramFile, FailedLoadsLeaveTheGrid) {
  TempDir dir;
  auto m = std::make_unique<Machine>();
  m->Cell(5, 5) = 'k';
  auto before = m->Playfield;
  EXPECT_EQ(LoadProgram(*m, dir / "missing.bf").error, ENOENT);
  EXPECT_EQ(LoadProgram(*m, dir.path.string()).error, EISDIR);
  EXPECT_EQ(LoadProgram(*m, "/dev/zero").error, kErrorEndless);  // never ends a line
  EXPECT_EQ(m->Playfield, before);
  WriteFile(dir / "secret.bf", "abc");
  chmod((dir / "secret.bf").c_str(), 0);
  chmod(dir.path.c_str(), 0755);
  EXPECT_EQ(AsUnprivileged([&] {
              FileStatus status = LoadProgram(*m, dir / "secret.bf");
              return m->Playfield == before ? status.error : 99;
            }),
            EACCES);
}

bool IsLink(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

struct stat StatOf(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st;
}

// Temporary files of saves, anywhere under dir.
int TemporaryFiles(const std::filesystem::path& dir) {
  int n = 0;
  for (auto& entry : std::filesystem::recursive_directory_iterator(dir))
    n += entry.path().filename().string().starts_with(".setkohod-");
  return n;
}

// A pseudo-terminal: its other end is a terminal any test may name.
struct Pty {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  std::string slave;
  Pty() {
    if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0) slave = ptsname(master);
  }
  ~Pty() { close(master); }
};

// What each kind of target does to a load or a save: the error, what becomes of the old
// file and of the grid, and that no temporary file is left. Each case gets a folder of
// its own, which nobody may enter unless the case says so.
TEST(ProgramFile, TargetsAgainstOutcomes) {
  TempDir dir;
  chmod(dir.path.c_str(), 0755);
  Pty pty;
  ASSERT_FALSE(pty.slave.empty());
  auto program = [] {
    auto m = std::make_unique<Machine>();
    m->Cell(1, 1) = 'N';
    m->Cell(2, 2) = 'g';
    return m;
  };
  const std::string newBytes = FormatProgram(program()->Playfield);
  const uid_t nobody = 65534;
  struct Case {
    const char* name;
    bool save;
    bool unprivileged;
    std::function<std::string(const std::string&)> setup;  // makes the target in a folder
    int error;
    const char* message;  // as the dialog says it, after "Не сохранено: " or "Не загружено: "
    std::function<void(const std::string&)> check;  // what is left in the folder
  };
  auto old = [](const std::string& f, const std::string& name, const std::string& bytes = "old") {
    WriteFile(f + "/" + name, bytes);
    return f + "/" + name;
  };
  auto keptOld = [](const std::string& name) {
    return [name](const std::string& f) { EXPECT_EQ(ReadFile(f + "/" + name), "old"); };
  };
  auto saved = [&newBytes](const std::string& name) {
    return [name, &newBytes](const std::string& f) { EXPECT_TRUE(ReadFile(f + "/" + name) == newBytes); };
  };
  const Case cases[] = {
      {"a pipe without a writer", false, false,
       [](const std::string& f) {
         mkfifo((f + "/pipe").c_str(), 0600);
         return f + "/pipe";
       },
       kErrorNotReady, "файл не готов", nullptr},
      {"a pipe without a reader", true, false,
       [](const std::string& f) {
         mkfifo((f + "/pipe").c_str(), 0600);
         return f + "/pipe";
       },
       kErrorNotReady, "файл не готов", nullptr},
      {"a terminal, loading", false, false, [&](const std::string&) { return pty.slave; }, kErrorTerminal,
       "это терминал", nullptr},
      {"a terminal, saving", true, false, [&](const std::string&) { return pty.slave; }, kErrorTerminal, "это терминал",
       nullptr},
      {"a socket", true, false,
       [](const std::string& f) {
         int s = socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un addr{};
         addr.sun_family = AF_UNIX;
         std::string name = f + "/socket";
         std::memcpy(addr.sun_path, name.c_str(), name.size() + 1);
         bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
         close(s);
         return name;
       },
       kErrorNotAFile, "это не обычный файл", nullptr},
      {"a disk device", true, false,
       [](const std::string& f) {
         // A node for a loop device that is not there: a save must not even open it.
         // Where nodes cannot be made, a socket stands in, with the same outcome.
         std::string name = f + "/disk";
         if (mknod(name.c_str(), S_IFBLK | 0600, makedev(7, 250)) != 0) {
           int s = socket(AF_UNIX, SOCK_STREAM, 0);
           sockaddr_un addr{};
           addr.sun_family = AF_UNIX;
           std::memcpy(addr.sun_path, name.c_str(), name.size() + 1);
           bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
           close(s);
         }
         return name;
       },
       kErrorNotAFile, "это не обычный файл", nullptr},
      {"a read-only file of the user's", true, true,
       [&](const std::string& f) {
         chown(f.c_str(), nobody, nobody);
         std::string p = old(f, "prog.bf");
         chown(p.c_str(), nobody, nobody);
         chmod(p.c_str(), 0444);
         return p;
       },
       EACCES, "нет доступа", keptOld("prog.bf")},
      {"a writable file in a read-only folder", true, true,
       [&](const std::string& f) {
         std::string p = old(f, "prog.bf");
         chmod(p.c_str(), 0666);
         chmod(f.c_str(), 0555);
         return p;
       },
       0, "", saved("prog.bf")},
      {"a new file in a read-only folder", true, true,
       [&](const std::string& f) {
         chmod(f.c_str(), 0555);
         return f + "/new.bf";
       },
       EACCES, "нет доступа", nullptr},
      {"a file with another hard link", true, false,
       [&](const std::string& f) {
         std::string p = old(f, "prog.bf");
         link(p.c_str(), (f + "/other.bf").c_str());
         return p;
       },
       0, "",
       [&](const std::string& f) {
         EXPECT_TRUE(ReadFile(f + "/other.bf") == newBytes);
         EXPECT_EQ(StatOf(f + "/other.bf").st_ino, StatOf(f + "/prog.bf").st_ino);
       }},
      {"another user's file saved by root, set-user-ID", true, false,
       [&](const std::string& f) {
         std::string p = old(f, "prog.bf");
         chown(p.c_str(), nobody, nobody);
         chmod(p.c_str(), 06755);
         return p;
       },
       0, "",
       [&](const std::string& f) {
         struct stat st = StatOf(f + "/prog.bf");
         EXPECT_EQ(st.st_uid, nobody);
         EXPECT_EQ(st.st_gid, nobody);
         EXPECT_EQ(st.st_mode & 07777, 0755u);
         EXPECT_TRUE(ReadFile(f + "/prog.bf") == newBytes);
       }},
      {"another user's writable file", true, true,
       [&](const std::string& f) {
         chown(f.c_str(), nobody, nobody);
         std::string p = old(f, "prog.bf");
         chmod(p.c_str(), 0666);
         return p;
       },
       0, "",
       [&](const std::string& f) {
         EXPECT_EQ(StatOf(f + "/prog.bf").st_uid, 0u);  // written in place: still root's
         EXPECT_TRUE(ReadFile(f + "/prog.bf") == newBytes);
       }},
      {"a foreign link in a sticky folder", true, false,
       [&](const std::string& f) {
         old(f, "victim");
         mkdir((f + "/shared").c_str(), 0);
         chmod((f + "/shared").c_str(), 01777);
         symlink((f + "/victim").c_str(), (f + "/shared/link").c_str());
         lchown((f + "/shared/link").c_str(), nobody, nobody);
         return f + "/shared/link";
       },
       kErrorForeignLink, "чужая ссылка в общей папке",
       [&](const std::string& f) {
         EXPECT_EQ(ReadFile(f + "/victim"), "old");
         EXPECT_TRUE(IsLink(f + "/shared/link"));
       }},
      {"the folder owner's link in a sticky folder", true, false,
       [&](const std::string& f) {
         old(f, "victim");
         mkdir((f + "/shared").c_str(), 0);
         chmod((f + "/shared").c_str(), 01777);
         symlink("../victim", (f + "/shared/link").c_str());
         return f + "/shared/link";
       },
       0, "", saved("victim")},
      {"a dangling link", true, false,
       [&](const std::string& f) {
         symlink("made.bf", (f + "/link").c_str());
         return f + "/link";
       },
       0, "",
       [&](const std::string& f) {
         EXPECT_TRUE(IsLink(f + "/link"));
         EXPECT_TRUE(ReadFile(f + "/made.bf") == newBytes);
       }},
      {"a dangling link into a missing folder", true, false,
       [&](const std::string& f) {
         symlink("gone/made.bf", (f + "/link").c_str());
         return f + "/link";
       },
       ENOTDIR, "нет такой папки", [&](const std::string& f) { EXPECT_TRUE(IsLink(f + "/link")); }},
      {"a missing folder, saving", true, false, [](const std::string& f) { return f + "/no/prog.bf"; }, ENOTDIR,
       "нет такой папки", nullptr},
      {"a missing folder, loading", false, false, [](const std::string& f) { return f + "/no/prog.bf"; }, ENOTDIR,
       "нет такой папки", nullptr},
      {"a missing file in a folder that is there", false, false, [](const std::string& f) { return f + "/prog.bf"; },
       ENOENT, "нет такого файла", nullptr},
      {"a file in place of a folder", true, false,
       [&](const std::string& f) { return old(f, "prog.bf") + "/inner.bf"; }, ENOTDIR, "нет такой папки",
       keptOld("prog.bf")},
      {"a regular file far beyond the bound for endless files", false, false,
       [](const std::string& f) {
         // A first line of 20 MB (a hole, read as zeros), then the second line.
         int fd = open((f + "/big.bf").c_str(), O_WRONLY | O_CREAT, 0644);
         ssize_t ignored = write(fd, "ab", 2);
         lseek(fd, static_cast<off_t>(kMaxProgramFileRead) + (4 << 20), SEEK_SET);
         ignored = write(fd, "\r\nsecond\r\n", 10);
         (void)ignored;
         close(fd);
         return f + "/big.bf";
       },
       0, "", nullptr},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string folder = dir / ("case" + std::to_string(++n));
    mkdir(folder.c_str(), 0755);
    std::string path = c.setup(folder);
    auto m = program();
    const Grid before = m->Playfield;
    auto op = [&] {
      FileStatus status = c.save ? SaveProgram(*m, path) : LoadProgram(*m, path);
      // Exit statuses are bytes; the grid must be untouched after a failed load.
      if (!c.save && !status.ok() && m->Playfield != before) return 99;
      return status.error & 0xFF;
    };
    int error = c.unprivileged ? AsUnprivileged(op) : op();
    EXPECT_EQ(error, c.error & 0xFF);
    if (c.error != 0) {
      EXPECT_EQ(Cp866ToUtf8(FileErrorReason(c.error)), c.message);
    }
    if (c.check) c.check(folder);
    if (!c.save && c.error == 0) {
      EXPECT_EQ(RowOf(m->Playfield, 1), "ab");
      EXPECT_EQ(RowOf(m->Playfield, 2), "second");
    } else if (!c.save) {
      EXPECT_EQ(m->Playfield, before);
    }
    EXPECT_EQ(TemporaryFiles(folder), 0);
    chmod(folder.c_str(), 0755);
  }
}

// The kernel's files look regular, but hold its settings and reports: a save leaves
// them alone and says so, whoever saves (root may open them for writing, and /proc
// takes no temporary file). A new name there is refused as the folder refuses it.
TEST(ProgramFile, TheKernelsFilesAreNotSavedOver) {
  const std::string version = ReadFile("/proc/version");
  ASSERT_FALSE(version.empty());
  Machine m;
  m.Cell(1, 1) = '@';
  EXPECT_EQ(SaveProgram(m, "/proc/version").error, kErrorNotAFile);
  EXPECT_EQ(AsUnprivileged([&] { return SaveProgram(m, "/proc/version").error & 0xFF; }), kErrorNotAFile & 0xFF);
  EXPECT_EQ(SaveProgram(m, "/proc/setkohod-new.bf").error, EACCES);
  EXPECT_EQ(ReadFile("/proc/version"), version);
  // Loading one is harmless, and works.
  EXPECT_TRUE(LoadProgram(m, "/proc/version").ok());
  EXPECT_EQ(m.Cell(1, 1), static_cast<uint8_t>(version[0]));
}

// /dev/tty is the controlling terminal: a load from it would take the user's keys into
// the grid, a save would write over the screen.
TEST(ProgramFile, TheControllingTerminalIsNeverReadNorWritten) {
  Pty pty;
  ASSERT_FALSE(pty.slave.empty());
  int held = open(pty.slave.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(write(pty.master, "typed\r", 6), 6);  // keys waiting to be read
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    int fd = open(pty.slave.c_str(), O_RDWR);  // becomes the controlling terminal
    if (fd < 0) _exit(250);
    Machine m;
    int load = LoadProgram(m, "/dev/tty").error;
    int save = SaveProgram(m, "/dev/tty").error;
    if (m.Cell(1, 1) != 0) _exit(99);
    _exit(load == kErrorTerminal && save == kErrorTerminal ? 0 : 98);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  close(held);
}

// A signal that ends the program in the middle of a save: the terminate path removes
// the temporary file. Here the signal is SIGXFSZ, raised by the write itself.
TEST(ProgramFile, ASignalDuringASaveLeavesNoTemporaryFile) {
  TempDir dir;
  WriteFile(dir / "prog.bf", "old contents");
  pid_t pid = fork();
  if (pid == 0) {
    struct sigaction sa {};
    sa.sa_handler = [](int) {
      RemoveUnfinishedSave();
      _exit(42);
    };
    sigaction(SIGXFSZ, &sa, nullptr);
    struct rlimit small {
      1000, 1000
    };
    setrlimit(RLIMIT_FSIZE, &small);
    Machine m;
    SaveProgram(m, dir / "prog.bf");
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 42);  // the handler ran during the save
  EXPECT_EQ(ReadFile(dir / "prog.bf"), "old contents");
  EXPECT_EQ(dir.Count(), 1);
}

TEST(ProgramFile, LoadingStopsAfterThe25thLine) {
  // The writer keeps its end of the pipe open until the load is over: a reader that
  // read on to the end of the file would wait for ever.
  TempDir dir;
  std::string fifo = dir / "pipe.bf";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::atomic<bool> loaded{false};
  std::thread writer([&] {
    int fd = open(fifo.c_str(), O_WRONLY);
    std::string bytes;
    for (int i = 0; i < 25; ++i) bytes += "@\r\n";
    bytes += "more that is never needed";
    ssize_t ignored = write(fd, bytes.data(), bytes.size());
    (void)ignored;
    while (!loaded) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    close(fd);
  });
  auto m = std::make_unique<Machine>();
  FileStatus status = LoadProgram(*m, fifo);
  loaded = true;
  writer.join();
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(m->Cell(1, 25), '@');
}

}  // namespace
}  // namespace setkohod
