// The recovery file written on an abnormal end: when, where and what.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "files/program_file.h"
#include "files/recovery.h"
#include "temp_dir.h"

namespace setkohod {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// The recovery state keeps a pointer to the machine: one that outlives every test.
Machine& Watched() {
  static Machine m;
  return m;
}

// A fresh start in a folder of its own, with a home folder of its own.
struct Recovery : ::testing::Test {
  TempDir work, home;
  std::filesystem::path previous = std::filesystem::current_path();
  std::string previousHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  Machine& m = Watched();
  Recovery() {
    std::filesystem::current_path(work.path);
    setenv("HOME", home.path.c_str(), 1);
    m = Machine{};
    RecoveryWatch(m);
  }
  ~Recovery() override {
    std::filesystem::current_path(previous);
    setenv("HOME", previousHome.c_str(), 1);
  }
  // The path written, or why none was.
  static std::string Written(int status) {
    return status == kRecoveryWritten       ? RecoveryWrittenPath()
           : status == kRecoveryNothingLost ? "nothing lost"
                                            : "failed";
  }
};

TEST_F(Recovery, NothingIsWrittenWhenNothingIsLost) {
  EXPECT_EQ(RecoveryWriteFile(), kRecoveryNothingLost);  // the empty grid at the start
  m.Cell(3, 3) = 'x';
  m.Cell(3, 3) = 0;  // typed and erased again
  EXPECT_EQ(RecoveryWriteFile(), kRecoveryNothingLost);
  m.Cell(1, 1) = 'a';
  RecoveryNoteFile(work / "prog.bf", m.Playfield);  // just saved or loaded
  EXPECT_EQ(RecoveryWriteFile(), kRecoveryNothingLost);
  m.Playfield.fill(0);  // a new program: empty, so nothing to lose
  EXPECT_EQ(RecoveryWriteFile(), kRecoveryNothingLost);
  EXPECT_EQ(work.Count(), 0);
  EXPECT_EQ(home.Count(), 0);
}

TEST_F(Recovery, ChangesGoBesideTheLastFileElseHereElseHome) {
  m.Cell(1, 1) = 'a';
  // Nothing loaded yet: the current folder.
  EXPECT_EQ(Written(RecoveryWriteFile()), work / "setkohod.save");
  EXPECT_EQ(ReadFile(work / "setkohod.save"), FormatProgram(m.Playfield));

  // Beside the file last loaded or saved, named as typed (relative to here).
  std::filesystem::create_directory(work.path / "progs");
  RecoveryNoteFile("progs/prog.bf", m.Playfield);
  m.Cell(2, 1) = 'b';
  EXPECT_EQ(Written(RecoveryWriteFile()), work / "progs/prog.bf.save");
  EXPECT_EQ(ReadFile(work / "progs/prog.bf.save"), FormatProgram(m.Playfield));

  // That folder gone: here, beside the earlier rescue; this one gone too: home.
  std::filesystem::remove_all(work.path / "progs");
  m.Cell(3, 1) = 'c';
  EXPECT_EQ(Written(RecoveryWriteFile()), work / "setkohod.2.save");
  EXPECT_EQ(ReadFile(work / "setkohod.2.save"), FormatProgram(m.Playfield));
  std::filesystem::current_path(home.path);
  std::filesystem::remove_all(work.path);
  EXPECT_EQ(Written(RecoveryWriteFile()), home / "setkohod.save");
  EXPECT_EQ(ReadFile(home / "setkohod.save"), FormatProgram(m.Playfield));
}

TEST_F(Recovery, OneRescueNeverReplacesAnother) {
  // An earlier session's rescue, and one of another program in the same folder.
  WriteFile(work / "setkohod.save", "earlier");
  m.Cell(1, 1) = 'a';
  Grid first = m.Playfield;
  EXPECT_EQ(Written(RecoveryWriteFile()), work / "setkohod.2.save");
  m.Cell(1, 1) = 'b';
  EXPECT_EQ(Written(RecoveryWriteFile()), work / "setkohod.3.save");
  EXPECT_EQ(ReadFile(work / "setkohod.save"), "earlier");
  EXPECT_EQ(ReadFile(work / "setkohod.2.save"), FormatProgram(first));
  EXPECT_EQ(ReadFile(work / "setkohod.3.save"), FormatProgram(m.Playfield));
  // Beside a loaded file too, and two digits on.
  RecoveryNoteFile(work / "p.bf", Grid{});
  WriteFile(work / "p.bf.save", "earlier");
  for (int n = 2; n <= 10; ++n) EXPECT_EQ(Written(RecoveryWriteFile()), work / ("p.bf." + std::to_string(n) + ".save"));
  EXPECT_EQ(ReadFile(work / "p.bf.save"), "earlier");
  // All 99 names taken: the next folder.
  for (int n = 11; n <= 99; ++n) WriteFile(work / ("p.bf." + std::to_string(n) + ".save"), "");
  EXPECT_EQ(Written(RecoveryWriteFile()), work / "setkohod.4.save");
}

TEST_F(Recovery, WithoutHomeTheAccountsHomeFolder) {
  const passwd* pw = getpwuid(getuid());
  ASSERT_NE(pw, nullptr);
  std::string accountHome = pw->pw_dir;
  unsetenv("HOME");
  RecoveryWatch(m);
  std::filesystem::current_path(home.path);
  std::filesystem::remove_all(work.path);  // here cannot take it
  m.Cell(1, 1) = 'a';
  std::string written = Written(RecoveryWriteFile());
  EXPECT_EQ(written.rfind(accountHome + (accountHome.back() == '/' ? "" : "/") + "setkohod.", 0), 0u) << written;
  if (written.front() == '/') {
    EXPECT_EQ(ReadFile(written), FormatProgram(m.Playfield));
    std::filesystem::remove(written);
  }
}

TEST_F(Recovery, NeverThroughALinkNorIntoAPipeNorOverAnotherName) {
  WriteFile(work / "victim", "old");
  symlink("victim", (work / "prog.bf.save").c_str());
  symlink("nowhere", (work / "prog.bf.2.save").c_str());
  mkfifo((work / "prog.bf.3.save").c_str(), 0600);
  link((work / "victim").c_str(), (work / "prog.bf.4.save").c_str());
  RecoveryNoteFile(work / "prog.bf", m.Playfield);
  m.Cell(1, 1) = 'a';
  EXPECT_EQ(Written(RecoveryWriteFile()), work / "prog.bf.5.save");
  EXPECT_EQ(ReadFile(work / "victim"), "old");
  EXPECT_FALSE(std::filesystem::exists(work / "nowhere"));
  EXPECT_EQ(ReadFile(work / "prog.bf.5.save"), FormatProgram(m.Playfield));
  struct stat st {};
  ASSERT_EQ(stat((work / "prog.bf.5.save").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // Nowhere that can take it: it says so.
  std::filesystem::current_path(home.path);
  std::filesystem::remove_all(work.path);
  std::filesystem::remove_all(home.path);
  EXPECT_EQ(RecoveryWriteFile(), kRecoveryFailed);
  EXPECT_STREQ(RecoveryWrittenPath(), "");
  std::filesystem::create_directory(home.path);
}

TEST_F(Recovery, DuringARunTheProgramAsTypedIsSaved) {
  m.Cell(1, 1) = '7';
  SaveBackup(m);
  {
    RecoveryRun during;
    EXPECT_TRUE(RecoveryRunUnderWay());
    m.Cell(1, 1) = '1';  // what "p" did
    EXPECT_EQ(Written(RecoveryWriteFile()), work / "setkohod.save");
  }
  EXPECT_FALSE(RecoveryRunUnderWay());
  EXPECT_EQ(ReadFile(work / "setkohod.save").substr(0, 1), "7");
}

TEST_F(Recovery, TheAbnormalEndSaysOnStderrWhereTheProgramWent) {
  m.Cell(1, 1) = 'a';
  ::testing::internal::CaptureStderr();
  RecoveryOnAbnormalExit();
  std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(said, "СЕТКОХОД: несохранённая прога записана в " + work / "setkohod.save" + "\n");
}

}  // namespace
}  // namespace setkohod
