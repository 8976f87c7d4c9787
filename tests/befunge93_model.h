#pragma once
// Standard Befunge-93 as the common 64-bit interpreters run it, one cell at a time and as
// plainly as it can be written: the reference the 93 dialect's loops are compared with.
// It shares no code with the interpreter (its own grid, stack, commands and draws).
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace setkohod::testing {

class Befunge93Model {
 public:
  static constexpr int kWidth = 80;
  static constexpr int kHeight = 25;
  static constexpr size_t kStackBound = 1000000;

  enum class End { At, StackOverflow, StepLimit };

  // Lines of source text, cells as their bytes, spaces where they hold none; what lies
  // past column 80 or row 25 is left out.
  explicit Befunge93Model(const std::vector<std::string>& lines, std::string input = {})
      : input_(std::move(input)) {
    for (auto& row : grid_)
      for (int64_t& cell : row) cell = ' ';
    for (size_t y = 0; y < lines.size() && y < kHeight; ++y)
      for (size_t x = 0; x < lines[y].size() && x < kWidth; ++x)
        grid_[y][x] = static_cast<uint8_t>(lines[y][x]);
  }

  End Run(uint64_t maxSteps) {
    while (steps_ < maxSteps) {
      ++steps_;
      if (!Execute(grid_[y_][x_])) return end_;
      Move();
    }
    return End::StepLimit;
  }

  const std::string& Output() const { return output_; }
  const std::vector<int64_t>& Stack() const { return stack_; }
  uint64_t Steps() const { return steps_; }
  int64_t Cell(int x, int y) const { return grid_[y][x]; }
  int X() const { return x_; }
  int Y() const { return y_; }

 private:
  static int64_t Wrap(uint64_t v) { return static_cast<int64_t>(v); }

  int64_t Pop() {
    if (stack_.empty()) return 0;
    int64_t v = stack_.back();
    stack_.pop_back();
    return v;
  }
  bool Push(int64_t v) {
    if (stack_.size() == kStackBound) {
      end_ = End::StackOverflow;
      return false;
    }
    stack_.push_back(v);
    return true;
  }
  // Truncating division; by zero gives 0, and the one quotient past the range wraps.
  static int64_t Divide(int64_t a, int64_t b) {
    if (b == 0) return 0;
    if (b == -1) return Wrap(0 - static_cast<uint64_t>(a));
    return a / b;
  }
  static int64_t Remainder(int64_t a, int64_t b) {
    if (b == 0 || b == -1) return 0;
    return a % b;
  }
  int ReadByte() {
    if (read_ == input_.size()) return -1;
    return static_cast<uint8_t>(input_[read_++]);
  }
  // An optional minus sign and decimal digits, after whatever comes before them (what
  // follows them is left to be read); -1 when the input ends before a digit.
  int64_t ReadNumber() {
    bool minus = false;
    for (;;) {
      if (read_ == input_.size()) return -1;
      char c = input_[read_];
      if (c >= '0' && c <= '9') break;
      minus = c == '-';
      ++read_;
    }
    uint64_t n = 0;
    while (read_ < input_.size() && input_[read_] >= '0' && input_[read_] <= '9')
      n = n * 10 + static_cast<uint64_t>(input_[read_++] - '0');
    return minus ? Wrap(0 - n) : Wrap(n);
  }
  // The generator every run of this system draws "?" from, written out anew.
  int Draw4() {
    random_ = random_ * 134775813u + 1u;
    return static_cast<int>(random_ >> 30);
  }

  // False when the run ends at this cell.
  bool Execute(int64_t c) {
    if (stringMode_) {
      if (c == '"') {
        stringMode_ = false;
        return true;
      }
      return Push(c);
    }
    int64_t a, b;
    switch (c) {
      case '0': case '1': case '2': case '3': case '4':
      case '5': case '6': case '7': case '8': case '9': return Push(c - '0');
      case '+': b = Pop(); a = Pop(); return Push(Wrap(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)));
      case '-': b = Pop(); a = Pop(); return Push(Wrap(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)));
      case '*': b = Pop(); a = Pop(); return Push(Wrap(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)));
      case '/': b = Pop(); a = Pop(); return Push(Divide(a, b));
      case '%': b = Pop(); a = Pop(); return Push(Remainder(a, b));
      case '!': return Push(Pop() == 0 ? 1 : 0);
      case '`': b = Pop(); a = Pop(); return Push(a > b ? 1 : 0);
      case '>': dx_ = 1, dy_ = 0; return true;
      case '<': dx_ = -1, dy_ = 0; return true;
      case '^': dx_ = 0, dy_ = -1; return true;
      case 'v': dx_ = 0, dy_ = 1; return true;
      case '?': {
        static constexpr int kDx[] = {0, 1, 0, -1}, kDy[] = {-1, 0, 1, 0};
        int d = Draw4();
        dx_ = kDx[d], dy_ = kDy[d];
        return true;
      }
      case '_': dx_ = Pop() == 0 ? 1 : -1, dy_ = 0; return true;
      case '|': dy_ = Pop() == 0 ? 1 : -1, dx_ = 0; return true;
      case '"': stringMode_ = true; return true;
      case ':': a = Pop(); return Push(a) && Push(a);
      case '\\': b = Pop(); a = Pop(); return Push(b) && Push(a);
      case '$': Pop(); return true;
      case '.': output_ += std::to_string(Pop()) + ' '; return true;
      case ',': output_ += static_cast<char>(static_cast<uint8_t>(Pop())); return true;
      case '#': Move(); return true;
      case 'g': {
        b = Pop(), a = Pop();
        bool inside = a >= 0 && a < kWidth && b >= 0 && b < kHeight;
        return Push(inside ? grid_[b][a] : 0);
      }
      case 'p': {
        b = Pop(), a = Pop();
        int64_t v = Pop();
        if (a >= 0 && a < kWidth && b >= 0 && b < kHeight) grid_[b][a] = v;
        return true;
      }
      case '&': return Push(ReadNumber());
      case '~': return Push(ReadByte());
      case '@': end_ = End::At; return false;
      default: return true;
    }
  }
  void Move() {
    x_ = (x_ + dx_ + kWidth) % kWidth;
    y_ = (y_ + dy_ + kHeight) % kHeight;
  }

  int64_t grid_[kHeight][kWidth] = {};
  std::vector<int64_t> stack_;
  std::string input_;
  size_t read_ = 0;
  std::string output_;
  int x_ = 0, y_ = 0, dx_ = 1, dy_ = 0;
  bool stringMode_ = false;
  uint32_t random_ = 0;
  uint64_t steps_ = 0;
  End end_ = End::At;
};

}  // namespace setkohod::testing
