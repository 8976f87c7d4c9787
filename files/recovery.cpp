#include "files/recovery.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace setkohod {

namespace {

constexpr int kMaxFolders = 3;
// A rescue never replaces another: NAME.save, then NAME.2.save and on, then the next
// folder.
constexpr int kMaxNumber = 99;
constexpr char kSuffix[] = ".save";
// Room for a stem, ".99" and ".save".
constexpr std::size_t kPathRoom = PATH_MAX + 16;
// stderr may be a terminal that no longer reads: the message gets this long, no more.
constexpr int kSayWithinMs = 500;

// What a signal handler reads. Two of them, so that a handler that comes while one is
// being filled in still finds the other whole.
struct Snapshot {
  Grid baseline{};
  char stems[kMaxFolders][PATH_MAX] = {};  // each path without its ".save"
  int count = 0;
};
Snapshot gSnapshots[2];
volatile sig_atomic_t gCurrent = 0;
const Machine* volatile gMachine = nullptr;
volatile sig_atomic_t gRunning = 0;
char gBytes[kProgramFileBytes];
char gWritten[kPathRoom];

std::string Absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) == nullptr) return path;
  std::string folder = cwd;
  return folder == "/" ? "/" + path : folder + "/" + path;
}

// HOME when it names a folder, else the account's home from the password database.
std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
  if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr && pw->pw_dir[0] == '/')
    return pw->pw_dir;
  return {};
}

void Prepare(const std::string* file, const Grid& grid) {
  int next = 1 - gCurrent;
  Snapshot& s = gSnapshots[next];
  s.baseline = grid;
  s.count = 0;
  auto add = [&s](const std::string& stem) {
    if (stem.size() >= sizeof s.stems[0]) return;
    for (int i = 0; i < s.count; ++i)
      if (stem == s.stems[i]) return;
    std::memcpy(s.stems[s.count], stem.c_str(), stem.size() + 1);
    ++s.count;
  };
  if (file != nullptr) add(Absolute(*file));
  add(Absolute("setkohod"));
  if (std::string home = HomeFolder(); !home.empty()) add(home + (home.back() == '/' ? "" : "/") + "setkohod");
  gCurrent = next;
}

// Candidate number n of a stem into out: n 1 is STEM.save, n 2 STEM.2.save, ...
void CandidatePath(const char* stem, int n, char* out) {
  std::size_t len = std::strlen(stem);
  std::memcpy(out, stem, len);
  if (n > 1) {
    out[len++] = '.';
    if (n >= 10) out[len++] = static_cast<char>('0' + n / 10);
    out[len++] = static_cast<char>('0' + n % 10);
  }
  std::memcpy(out + len, kSuffix, sizeof kSuffix);
}

// A terminal that stopped reading holds the end for kSayWithinMs at most.
void Say(const char* text) { WriteWithin(STDERR_FILENO, text, std::strlen(text), kSayWithinMs); }

bool WriteAll(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, bytes, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Creates path anew (never an existing name: not through a link, not into a pipe, not
// over an earlier rescue) and fills it. 0, or the errno of the failure.
int WriteNew(const char* path) {
  int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  bool ok = WriteAll(fd, gBytes, sizeof gBytes) && fsync(fd) == 0;
  int error = ok ? 0 : errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (!ok) unlink(path);  // half a rescue would only mislead
  return ok ? 0 : (error != 0 ? error : EIO);
}

}  // namespace

void RecoveryWatch(const Machine& m) {
  Prepare(nullptr, Grid{});
  gMachine = &m;
}

void RecoveryNoteFile(const std::string& path, const Grid& grid) { Prepare(&path, grid); }

RecoveryRun::RecoveryRun() { gRunning = 1; }
RecoveryRun::~RecoveryRun() { gRunning = 0; }
bool RecoveryRunUnderWay() { return gRunning != 0; }

const char* RecoveryWrittenPath() { return gWritten; }

int RecoveryWriteFile() {
  gWritten[0] = 0;
  const Machine* m = gMachine;
  if (m == nullptr) return kRecoveryNothingLost;
  const Snapshot& s = gSnapshots[gCurrent];
  const Grid& grid = gRunning ? m->PlayfieldBackup : m->Playfield;
  // An empty grid holds nothing to lose, whatever was loaded before.
  bool changed = false, empty = true;
  for (int i = 0; i < kFieldCells; ++i) {
    changed = changed || grid[i] != s.baseline[i];
    empty = empty && grid[i] == 0;
  }
  if (!changed || empty) return kRecoveryNothingLost;
  FormatProgramInto(grid, gBytes);
  char path[kPathRoom];
  for (int i = 0; i < s.count; ++i) {
    for (int n = 1; n <= kMaxNumber; ++n) {
      CandidatePath(s.stems[i], n, path);
      int error = WriteNew(path);
      if (error == 0) {
        std::memcpy(gWritten, path, std::strlen(path) + 1);
        return kRecoveryWritten;
      }
      if (error != EEXIST) break;  // this folder cannot take it: the next one
    }
  }
  return kRecoveryFailed;
}

void RecoveryOnAbnormalExit() {
  RemoveUnfinishedSave();
  int written = RecoveryWriteFile();
  if (written == kRecoveryWritten) {
    Say("СЕТКОХОД: несохранённая прога записана в ");
    Say(gWritten);
    Say("\n");
  } else if (written == kRecoveryFailed) {
    Say("СЕТКОХОД: несохранённую прогу записать не удалось.\n");
  }
}

}  // namespace setkohod
