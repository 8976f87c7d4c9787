#include "befunge93_model.h"

#include <gtest/gtest.h>

#include <random>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "befunge93_programs.h"

namespace setkohod::testing {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines(1);
  for (char c : text) {
    if (c == '\n') lines.emplace_back();
    else lines.back() += c;
  }
  return lines;
}

// The programs written for the standard dialect, each with the output its authors
// meant (worked out by hand: 20!, the leap years, Roman numerals, a sum over 200 000
// values held at once, division at the edges of the range, bytes and the end of input).
// The model must give exactly that before the interpreter is held to it.
TEST(Befunge93Model, RunsTheStandardProgramsAsMeant) {
  int seen = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(SETKOHOD_TEST_DATA) / "programs93")) {
    if (entry.path().extension() != ".bf") continue;
    fs::path base = entry.path();
    auto with = [&](const char* ext) { return fs::path(base).replace_extension(ext); };
    SCOPED_TRACE(base.filename().string());
    std::string input = fs::exists(with(".in")) ? Slurp(with(".in")) : "";
    int status = fs::exists(with(".status")) ? std::stoi(Slurp(with(".status"))) : 0;
    Befunge93Model model(Lines(Slurp(base)), input);
    Befunge93Model::End end = model.Run(100'000'000);
    EXPECT_EQ(end, status == 3 ? Befunge93Model::End::StackOverflow : Befunge93Model::End::At);
    EXPECT_EQ(model.Output(), Slurp(with(".expected")));
    if (end == Befunge93Model::End::StackOverflow) {
      EXPECT_EQ(model.Stack().size(), Befunge93Model::kStackBound);
    }
    ++seen;
  }
  EXPECT_EQ(seen, 7);
}

// The model on the random programs the comparisons will use, under the sanitizers in
// their build: overflow, division at INT64_MIN by -1 and any value as a cell are defined
// here. The programs must reach what they are for: large and negative values, deep
// stacks and the end of input all come up.
TEST(Befunge93Model, RandomProgramsReachTheEdges) {
  std::mt19937_64 rng(93);
  int large = 0, negative = 0, deep = 0, inputEnded = 0, halted = 0;
  for (int i = 0; i < 3000; ++i) {
    Program93 p = RandomProgram93(rng);
    Befunge93Model model(p.lines, p.input);
    if (model.Run(20000) == Befunge93Model::End::At) ++halted;
    for (int64_t v : model.Stack()) {
      large += v > 255;
      negative += v < 0;
    }
    deep += model.Stack().size() > 3000;
    inputEnded += model.Output().find("-1 ") != std::string::npos;
  }
  EXPECT_GT(large, 5000);
  EXPECT_GT(negative, 50000);
  EXPECT_GT(deep, 100);
  EXPECT_GT(inputEnded, 20);
  EXPECT_GT(halted, 500);
}

}  // namespace
}  // namespace setkohod::testing
