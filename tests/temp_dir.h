/*
 * Gives a test a directory of its own for the life of one object, with helpers that read and write
 * whole files in binary, so that line ends stay as they are.
 */
#pragma once
// A fresh directory under /tmp, removed with everything in it.
#include <filesystem>
#include <fstream>
#include <string>

namespace setkohod::testing {

struct TempDir {
  std::filesystem::path path;
  TempDir() {
    // mkdtemp writes the chosen name over the X's, so it needs a writable buffer.
    std::string pattern = (std::filesystem::temp_directory_path() / "setkohod-test-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~TempDir() {
    // A destructor must not throw, so failures go into ec and are dropped.
    std::error_code ec;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path, ec);
  }
  std::string operator/(const std::string& name) const { return (path / name).string(); }
  int Count() const {
    int n = 0;
    for (auto& entry : std::filesystem::directory_iterator(path)) n += entry.exists();
    return n;
  }
};

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace setkohod::testing
