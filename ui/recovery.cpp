/*
 * Saves the grid to a file of its own when the program ends abnormally with changes unsaved.
 * RecoveryWatch names the machine at the start, and RecoveryNoteFile renews the grid to compare
 * with and the paths to try. These are made ready in static memory beforehand, so that the work at
 * the exit builds no strings. RecoveryOnAbnormalExit then writes to the first path that accepts
 * the file and reports it on stderr.
 */
#include "ui/recovery.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace setkohod {

namespace {

constexpr int kMaxPaths = 3;

// What a signal handler reads. Two of them, so that a handler that comes while one is
// being filled in still finds the other whole.
struct Snapshot {
  Grid baseline{};
  char paths[kMaxPaths][PATH_MAX + 8] = {};
  int count = 0;
};
Snapshot gSnapshots[2];
volatile sig_atomic_t gCurrent = 0;
// The pointer itself is volatile, not the machine. Null until RecoveryWatch, and then there is
// nothing to write.
const Machine* volatile gMachine = nullptr;
volatile sig_atomic_t gRunning = 0;
// The whole file: 25 rows of 80 cells, each with CR and LF, 2050 bytes.
char gBytes[kFieldHeight * (kFieldWidth + 2)];

// Ties a relative path to the folder current now, so a later change of folder does not move the
// file.
std::string Absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) == nullptr) return path;
  std::string folder = cwd;
  return folder == "/" ? "/" + path : folder + "/" + path;
}

void Prepare(const std::string* file, const Grid& grid) {
  // Fills the snapshot not in use; gCurrent turns to it at the end.
  int next = 1 - gCurrent;
  Snapshot& s = gSnapshots[next];
  s.baseline = grid;
  s.count = 0;
  auto add = [&s](const std::string& path) {
    // A path that would not fit with its closing zero is left out, not cut.
    if (path.size() >= sizeof s.paths[0]) return;
    // Started in the home folder, the second and third paths are equal, and one is kept. There is
    // room for three, one for each call of add below.
    for (int i = 0; i < s.count; ++i)
      if (path == s.paths[i]) return;
    std::memcpy(s.paths[s.count], path.c_str(), path.size() + 1);
    ++s.count;
  };
  if (file != nullptr) add(Absolute(*file) + ".save");
  add(Absolute("setkohod.save"));
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
    add(std::string(home) + (home[std::strlen(home) - 1] == '/' ? "" : "/") + "setkohod.save");
  gCurrent = next;
}

void Say(const char* text) {
  ssize_t ignored = write(STDERR_FILENO, text, std::strlen(text));
  (void)ignored;
}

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

}  // namespace

void RecoveryWatch(const Machine& m) {
  Prepare(nullptr, Grid{});
  gMachine = &m;
}

void RecoveryNoteFile(const std::string& path, const Grid& grid) { Prepare(&path, grid); }

// A flag and not a count, so runs must not nest: the inner one's end would clear it for the outer.
RecoveryRun::RecoveryRun() { gRunning = 1; }
RecoveryRun::~RecoveryRun() { gRunning = 0; }
bool RecoveryRunUnderWay() { return gRunning != 0; }

const char* RecoveryPath(int index) {
  const Snapshot& s = gSnapshots[gCurrent];
  return index >= 0 && index < s.count ? s.paths[index] : nullptr;
}

int RecoveryWriteFile() {
  const Machine* m = gMachine;
  if (m == nullptr) return kRecoveryNothingLost;
  const Snapshot& s = gSnapshots[gCurrent];
  // A running program can change its own grid, so during a run the user's program is the backup,
  // made before the run starts.
  const uint8_t* grid = gRunning ? m->PlayfieldBackup.data() : m->Playfield.data();
  // An empty grid holds nothing to lose, whatever was loaded before.
  bool changed = false, empty = true;
  for (int i = 0; i < kFieldCells; ++i) {
    changed = changed || grid[i] != s.baseline[i];
    empty = empty && grid[i] == 0;
  }
  if (!changed || empty) return kRecoveryNothingLost;
  char* out = gBytes;
  for (int y = 0; y < kFieldHeight; ++y) {
    for (int x = 0; x < kFieldWidth; ++x) *out++ = static_cast<char>(grid[y * kFieldWidth + x]);
    *out++ = '\r';
    *out++ = '\n';
  }
  for (int i = 0; i < s.count; ++i) {
    // Never through a link, never into a pipe or device, never over a file of somebody
    // else's or one with other names: only a plain file of one's own, emptied once so.
    int fd = open(s.paths[i], O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) continue;
    struct stat st {};
    // The file is opened without O_TRUNC and emptied only after these checks, so one that fails
    // them keeps its contents.
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == geteuid() &&
              ftruncate(fd, 0) == 0 && WriteAll(fd, gBytes, sizeof gBytes) && fsync(fd) == 0;
    // close stands first so that it runs even after a failure, and its own error counts too.
    ok = close(fd) == 0 && ok;
    if (ok) return i;
  }
  return kRecoveryFailed;
}

void RecoveryOnAbnormalExit() {
  RemoveUnfinishedSave();
  int written = RecoveryWriteFile();
  // 0 or more is the index of the path written.
  if (written >= 0) {
    Say("СЕТКОХОД: несохранённая прога записана в ");
    Say(RecoveryPath(written));
    Say("\n");
  } else if (written == kRecoveryFailed) {
    Say("СЕТКОХОД: несохранённую прогу записать не удалось.\n");
  }
}

}  // namespace setkohod
