#pragma once
// Random programs for the standard dialect's comparisons: a small patch of the grid
// filled from an alphabet that leans on what differs from the byte dialect (products
// that pass 255 and overflow, negative values, division and remainder by zero and by
// negative numbers, "g" and "p" outside the grid, a stack that runs empty or grows deep,
// input that ends), with every other command among them.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace setkohod::testing {

struct Program93 {
  std::vector<std::string> lines;
  std::string input;
};

inline Program93 RandomProgram93(std::mt19937_64& rng) {
  static constexpr std::string_view kAlphabet =
      "0123456789999+-*/%!`*-*:\\$::.,&~pgpg><^v_|?#\"@  ";
  std::uniform_int_distribution<int> width(1, 40), height(1, 12);
  int w = width(rng), h = height(rng);
  std::uniform_int_distribution<size_t> pick(0, kAlphabet.size() - 1);
  Program93 p;
  for (int y = 0; y < h; ++y) {
    std::string line;
    for (int x = 0; x < w; ++x) line += kAlphabet[pick(rng)];
    p.lines.push_back(line);
  }
  // Numbers for "&", signed and past 255, bytes for "~"; sometimes nothing at all.
  std::uniform_int_distribution<int> count(0, 6), kind(0, 3);
  std::uniform_int_distribution<int64_t> number(-100000, 100000);
  for (int i = count(rng); i > 0; --i) {
    if (kind(rng) == 0) p.input += static_cast<char>(rng() & 0xFF);
    else p.input += std::to_string(number(rng)) + (kind(rng) == 0 ? "\r\n" : "\n");
  }
  return p;
}

}  // namespace setkohod::testing
