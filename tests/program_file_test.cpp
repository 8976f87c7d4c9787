#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "interpreter/program_file.h"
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
  std::string row(reinterpret_cast<const char*>(g.data() + (y - 1) * kFieldWidth), kFieldWidth);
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
      {"Ctrl-Z ends the file", "1\r\n2\r\nabcde\x1a" "fgh\r\nmore\r\n", {"1", "2", "abcde"}},
      {"long line gives its first 80", longLine + "\r\nnext", {longLine.substr(0, 80), "next"}},
      {"zero bytes are cells", std::string("a\0b", 3), {std::string("a\0b", 3)}},
      {"lines after the 25th are ignored", thirty,
       {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16", "17",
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

  EXPECT_EQ(SaveProgram(m, dir / "missing/prog.bf").error, ENOENT);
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
