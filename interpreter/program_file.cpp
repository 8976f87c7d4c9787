/*
 * Turns program text into the 80 by 25 grid and back, and moves it between the machine and disk.
 * Loading feeds the file in chunks to a reader that holds its place between calls, and the
 * playfield is replaced only once the read has succeeded. Saving formats the whole grid first,
 * then either writes straight into a device or FIFO, or builds a temporary file that takes the
 * target's name.
 */
#include "interpreter/program_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace setkohod {

bool ProgramReader::Feed(std::string_view bytes) {
  for (char ch : bytes) {
    if (done_) break;
    auto b = static_cast<uint8_t>(ch);
    // Kept in a member, so a CR ending one chunk and the LF opening the next still make one line
    // end.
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
      // Bytes past column 80 are counted but dropped, and a lone LF is stored like any other byte.
      // Row 2, column 5, both from 0, is cell 165.
      if (col_ < kFieldWidth) grid_[row_ * kFieldWidth + col_] = b;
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
  std::string out;
  // 25 rows of 80 cells plus CR LF make 2050 bytes.
  out.reserve(kFieldHeight * (kFieldWidth + 2));
  for (int y = 0; y < kFieldHeight; ++y) {
    out.append(reinterpret_cast<const char*>(grid.data() + y * kFieldWidth), kFieldWidth);
    out += "\r\n";
  }
  return out;
}

FileStatus LoadProgram(Machine& m, const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return {errno};
  ProgramReader reader;
  char buf[4096];
  std::size_t total = 0;
  FileStatus status;
  while (!reader.Done()) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      status = {errno};
      break;
    }
    if (n == 0) break;
    reader.Feed(std::string_view(buf, static_cast<std::size_t>(n)));
    total += static_cast<std::size_t>(n);
    // Without this bound, input that never completes the grid, such as a device sending no CR,
    // would be read forever.
    if (!reader.Done() && total >= kMaxProgramFileRead) {
      status = {kErrorEndless};
      break;
    }
  }
  close(fd);
  if (status.ok()) m.Playfield = reader.grid();
  return status;
}

namespace {

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// No O_CREAT: the target must exist already. It is written in place, as a rename would replace the
// device or FIFO with a regular file.
FileStatus SaveDirect(const std::string& path, std::string_view bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return {errno};
  FileStatus status;
  if (!WriteAll(fd, bytes)) status = {errno};
  if (close(fd) != 0 && status.ok()) status = {errno};
  return status;
}

mode_t NewFileMode() {
  // umask can only be read by setting it, so the old mask is put back at once. A mask of 022 gives
  // 0644.
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

FileStatus SaveProgram(const Machine& m, const std::string& path) {
  std::string bytes = FormatProgram(m.Playfield);
  std::string target = path;
  struct stat st {};
  bool exists = false;
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    // Saving through a link writes the file it names; the link stays a link.
    char* real = realpath(path.c_str(), nullptr);
    if (real != nullptr) {
      target = real;
      std::free(real);
    }
  }
  if (stat(target.c_str(), &st) == 0) {
    exists = true;
    if (S_ISDIR(st.st_mode)) return {EISDIR};
    if (!S_ISREG(st.st_mode)) return SaveDirect(target, bytes);  // a device or a FIFO
  } else if (errno != ENOENT) {
    return {errno};
  }

  // Write beside the target, then rename over it, so the old file survives any failure.
  std::size_t slash = target.rfind('/');
  // The temporary file shares the target's directory because rename cannot cross file systems: "a"
  // gives ".", "/a" gives "/", "/x/a" gives "/x".
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  std::string temp = dir + "/.setkohod-XXXXXX";
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) return {errno};
  FileStatus status;
  // mkstemp creates the file with mode 0600, so the old file's permissions, or a new file's usual
  // ones, are set here.
  if (fchmod(fd, exists ? (st.st_mode & 07777) : NewFileMode()) != 0) status = {errno};
  if (status.ok() && !WriteAll(fd, bytes)) status = {errno};
  // The data must reach the disk before the rename, or a crash could leave the target's name on an
  // incomplete file.
  if (status.ok() && fsync(fd) != 0) status = {errno};
  if (close(fd) != 0 && status.ok()) status = {errno};
  if (status.ok() && rename(name.data(), target.c_str()) != 0) status = {errno};
  if (!status.ok()) unlink(name.data());
  return status;
}

}  // namespace setkohod
