#include "files/program_file.h"

#include <fcntl.h>
#ifndef __EMSCRIPTEN__
#include <linux/magic.h>
#endif
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <vector>

namespace setkohod {

bool ProgramReader::Feed(std::string_view bytes) {
  for (char ch : bytes) {
    if (done_) break;
    auto b = static_cast<uint8_t>(ch);
    if (afterCr_) {
      afterCr_ = false;
      if (b == 10) continue;  // the LF of a CR LF belongs to the line end
    }
    if (b == 26) {  // Ctrl-Z ends the file where it stands
      done_ = true;
    } else if (b == 13) {
      afterCr_ = true;
      col_ = 0;
      if (++row_ == kFieldHeight) done_ = true;
    } else {
      if (col_ < kFieldWidth) grid_[CellIndex(col_ + 1, row_ + 1)] = b;
      ++col_;
    }
  }
  return done_;
}

Grid ParseProgram(std::string_view bytes) {
  ProgramReader reader;
  reader.Feed(bytes);
  return reader.grid();
}

std::string FormatProgram(const Grid& grid) {
  std::string out(kProgramFileBytes, '\0');
  FormatProgramInto(grid, out.data());
  return out;
}

void FormatProgramInto(const Grid& grid, char* out) {
  for (int y = 1; y <= kFieldHeight; ++y) {
    std::memcpy(out, grid.data() + CellIndex(1, y), kFieldWidth);
    out += kFieldWidth;
    *out++ = '\r';
    *out++ = '\n';
  }
}

namespace {

// The temporary file of the save under way, for RemoveUnfinishedSave in a signal
// handler: a fixed buffer, since the handler may not allocate. mkstemp fills in the
// name here in place.
char gUnfinished[PATH_MAX + 32];
volatile sig_atomic_t gUnfinishedSet = 0;

// Waits until fd is ready for events or the deadline passes; false on the deadline.
bool WaitReady(int fd, short events, uint64_t deadline) {
  for (;;) {
    uint64_t now = MonotonicMs();
    if (now >= deadline) return false;
    struct pollfd pfd {
      fd, events, 0
    };
    int ready = poll(&pfd, 1, static_cast<int>(deadline - now));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return true;  // the read or write says what is wrong
  }
}

std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A path that names nothing: ENOENT when its folder is there, ENOTDIR when the folder
// itself is missing.
int MissingError(const std::string& path) {
  struct stat st {};
  std::string folder = FolderOf(path);
  if (stat(folder.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR ? ENOTDIR : errno;
  return S_ISDIR(st.st_mode) ? ENOENT : ENOTDIR;
}

// Why an open of path failed, in terms the user can act on.
int OpenError(const std::string& path, int error) {
  if (error == ENOENT) return MissingError(path);
  if (error == ENXIO) {  // a socket, or a pipe nobody reads
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return kErrorNotAFile;
    return kErrorNotReady;
  }
  if (error == EAGAIN || error == EWOULDBLOCK) return kErrorNotReady;  // held by a lease
  return error;
}

bool WriteAll(int fd, std::string_view bytes, uint64_t deadline) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        if (WaitReady(fd, POLLOUT, deadline)) continue;
        errno = EAGAIN;
      }
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

int WriteError() { return errno == EAGAIN || errno == EWOULDBLOCK ? kErrorNotReady : errno; }

// A pipe whose reader has gone raises SIGPIPE, which would end the program with the
// terminal unrestored; held back here and dropped, the write just fails with EPIPE.
bool WriteWithoutSigpipe(int fd, std::string_view bytes, uint64_t deadline) {
  sigset_t pipe, old;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  sigpending(&old);
  bool wasPending = sigismember(&old, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipe, &old);
  bool ok = WriteAll(fd, bytes, deadline);
  int error = errno;
  if (!ok && error == EPIPE && !wasPending) {
    struct timespec zero {};
    while (sigtimedwait(&pipe, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = error;
  return ok;
}

mode_t NewFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// A file of the kernel's (/proc, /sys and the like): it looks like a regular file but
// holds settings and reports, never a program, and writing to it may change the system.
bool IsKernelFile(const std::string& path) {
#ifdef __EMSCRIPTEN__
  (void)path;  // the browser's file system holds no kernel's files
  return false;
#else
  struct statfs fs {};
  if (statfs(path.c_str(), &fs) != 0) return false;
  constexpr unsigned long kConfigFsMagic = 0x62656570, kFuseCtlMagic = 0x65735543;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case SELINUX_MAGIC:
    case SMACK_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case EFIVARFS_MAGIC:
    case PSTOREFS_MAGIC:
    case BPF_FS_MAGIC:
    case BINFMTFS_MAGIC:
    case kConfigFsMagic:
    case kFuseCtlMagic: return true;
    default: return false;
  }
#endif
}

// Follows the links that path names, itself and the names they lead to, the way an open
// would, refusing a link that others may have planted (the kernel's protected-symlinks
// rule). target is where the chain ends: a file, or a name that does not exist yet.
FileStatus ResolveLinks(const std::string& path, std::string& target) {
  std::string current = path;
  for (int hops = 0;; ++hops) {
    struct stat entry {};
    if (lstat(current.c_str(), &entry) != 0 || !S_ISLNK(entry.st_mode)) {
      target = current;
      return {};
    }
    if (hops == 40) return {ELOOP};
    std::string folder = FolderOf(current);
    struct stat dir {};
    if (stat(folder.c_str(), &dir) == 0 && (dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH) &&
        entry.st_uid != geteuid() && entry.st_uid != dir.st_uid)
      return {kErrorForeignLink};
    char text[PATH_MAX];
    ssize_t n = readlink(current.c_str(), text, sizeof text);
    if (n < 0) return {errno};
    if (n == static_cast<ssize_t>(sizeof text)) return {ENAMETOOLONG};
    std::string next(text, static_cast<std::size_t>(n));
    if (next.empty()) return {ENOENT};
    current = next[0] == '/' || current.find('/') == std::string::npos ? next : folder + "/" + next;
  }
}

// The file's own inode takes the program: truncate, write, fsync. The new bytes go
// over the old ones before the tail is cut, so a disk too full to grow the file fails
// with as little of the old program lost as can be.
FileStatus SaveInPlace(int fd, const struct stat& old, std::string_view bytes) {
  // Set-user-ID and set-group-ID bits do not survive a change of the program they guard.
  // Only the owner may drop them; for anybody else the kernel drops them on the write.
  if (old.st_mode & (S_ISUID | S_ISGID)) {
    int ignored = fchmod(fd, old.st_mode & 01777);
    (void)ignored;
  }
  FileStatus status;
  if (lseek(fd, 0, SEEK_SET) != 0 || !WriteAll(fd, bytes, 0)) status = {WriteError()};
  if (status.ok() && ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) status = {errno};
  if (status.ok() && fsync(fd) != 0) status = {errno};
  if (close(fd) != 0 && status.ok()) status = {errno};
  return status;
}

// No temporary file could take the old file's place; never an errno value.
constexpr int kNeedInPlace = -100;

void ForgetUnfinished(bool remove) {
  if (remove) unlink(gUnfinished);
  gUnfinishedSet = 0;
}

// Writes beside the target, then renames over it, so the old file survives any failure.
// old is the file being replaced, or null for a new one.
FileStatus SaveByRename(const std::string& target, const struct stat* old, std::string_view bytes) {
  std::string temp = FolderOf(target) + "/.setkohod-XXXXXX";
  if (temp.size() >= sizeof gUnfinished) return {ENAMETOOLONG};
  std::memcpy(gUnfinished, temp.c_str(), temp.size() + 1);
  gUnfinishedSet = 1;
  int fd = mkstemp(gUnfinished);
  if (fd < 0) {
    int error = errno;
    ForgetUnfinished(false);
    // A folder that is there but makes no new files (/proc says so with ENOENT): the
    // name missing is the one made up here, not the user's.
    if (error == ENOENT && MissingError(target) == ENOENT) error = EACCES;
    if (old != nullptr && (error == EACCES || error == EPERM)) return {kNeedInPlace};
    return {error};
  }
  FileStatus status;
  if (old != nullptr) {
    // The rename must not hand the file to another owner or group; where the temporary
    // file cannot take them, the old file is written where it is.
    struct stat mine {};
    if (fstat(fd, &mine) != 0 ||
        ((mine.st_uid != old->st_uid || mine.st_gid != old->st_gid) && fchown(fd, old->st_uid, old->st_gid) != 0)) {
      close(fd);
      ForgetUnfinished(true);
      return {kNeedInPlace};
    }
  }
  // Set-user-ID and set-group-ID bits are dropped, as a write by another user would.
  if (fchmod(fd, old != nullptr ? (old->st_mode & 01777) : NewFileMode()) != 0) status = {errno};
  if (status.ok() && !WriteAll(fd, bytes, 0)) status = {WriteError()};
  if (status.ok() && fsync(fd) != 0) status = {errno};
  if (close(fd) != 0 && status.ok()) status = {errno};
  if (status.ok() && rename(gUnfinished, target.c_str()) != 0) status = {errno};
  ForgetUnfinished(!status.ok());
  if (status.ok()) {
    // The rename itself reaches the disk with the folder.
    int dir = open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      fsync(dir);
      close(dir);
    }
  }
  return status;
}

// A pipe or a character device: written as it is, never waited on for ever.
FileStatus SaveToDevice(const std::string& target, std::string_view bytes) {
  int fd = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return {OpenError(target, errno)};
  struct stat st {};
  FileStatus status;
  if (fstat(fd, &st) != 0) {
    status = {errno};
  } else if (isatty(fd)) {
    status = {kErrorTerminal};
  } else if (!S_ISFIFO(st.st_mode) && !S_ISCHR(st.st_mode)) {
    status = {kErrorNotAFile};
  } else if (!WriteWithoutSigpipe(fd, bytes, MonotonicMs() + kSpecialFileWaitMs)) {
    status = {WriteError()};
  }
  if (close(fd) != 0 && status.ok()) status = {errno};
  return status;
}

}  // namespace

void RemoveUnfinishedSave() {
  if (gUnfinishedSet) {
    gUnfinishedSet = 0;
    unlink(gUnfinished);
  }
}

FileStatus ReadFileBytes(const std::string& path, std::size_t endlessAfter,
                         const std::function<bool(std::string_view)>& take) {
  // Without blocking: a pipe with no writer or a device must not hold the open.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return {OpenError(path, errno)};
  struct stat st {};
  FileStatus status;
  if (fstat(fd, &st) != 0) {
    status = {errno};
  } else if (S_ISDIR(st.st_mode)) {
    status = {EISDIR};
  } else if (isatty(fd)) {
    status = {kErrorTerminal};  // its bytes would be the user's keys
  }
  const bool regular = S_ISREG(st.st_mode);
  const uint64_t deadline = MonotonicMs() + kSpecialFileWaitMs;
  std::vector<char> buf(64 * 1024);
  std::size_t total = 0;
  bool done = false;
  // A pipe is read only once it has something to say: one that never had a writer
  // reads as ended at once, which must not load as an empty program.
  while (status.ok() && !done) {
    if (!regular && !WaitReady(fd, POLLIN, deadline)) {
      status = {kErrorNotReady};
      break;
    }
    ssize_t n = read(fd, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      status = {errno};
      break;
    }
    if (n == 0) break;
    done = take(std::string_view(buf.data(), static_cast<std::size_t>(n)));
    total += static_cast<std::size_t>(n);
    if (!regular && !done && total >= endlessAfter) status = {kErrorEndless};
  }
  close(fd);
  return status;
}

FileStatus LoadProgram(Machine& m, const std::string& path) {
  ProgramReader reader;
  FileStatus status =
      ReadFileBytes(path, kMaxProgramFileRead, [&](std::string_view bytes) { return reader.Feed(bytes); });
  if (status.ok()) m.Playfield = reader.grid();
  return status;
}

FileStatus SaveProgram(const Machine& m, const std::string& path) { return SaveFile(FormatProgram(m.Playfield), path); }

FileStatus SaveFile(std::string_view bytes, const std::string& path) {
  // Saving through a link writes the file it names (creating it if it is missing); the
  // link stays a link.
  std::string target;
  if (FileStatus status = ResolveLinks(path, target); !status.ok()) return status;
  struct stat st {};
  if (lstat(target.c_str(), &st) != 0) {
    if (errno != ENOENT) return {errno};
    if (int error = MissingError(target); error != ENOENT) return {error};
    return SaveByRename(target, nullptr, bytes);
  }
  if (S_ISDIR(st.st_mode)) return {EISDIR};
  if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) return SaveToDevice(target, bytes);
  if (!S_ISREG(st.st_mode) || IsKernelFile(target)) return {kErrorNotAFile};

  // Opening the old file for writing is the permission check: a rename would replace
  // even a file the user may not write.
  int fd = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return {OpenError(target, errno)};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int error = S_ISREG(st.st_mode) ? errno : kErrorNotAFile;
    close(fd);
    return {error};
  }
  // Other hard links must see the new program too, so the file keeps its inode.
  if (st.st_nlink > 1) return SaveInPlace(fd, st, bytes);
  FileStatus status = SaveByRename(target, &st, bytes);
  if (status.error == kNeedInPlace) return SaveInPlace(fd, st, bytes);
  close(fd);
  return status;
}

}  // namespace setkohod
