// The program files of the tests and the benchmarks, read as the load dialog reads them,
// through the compiled run loop and the tracer's run, each against the step loop.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "compiled_run_compare.h"
#include "files/program_file.h"
#include "interpreter/machine.h"
#include "observed_run_compare.h"

namespace setkohod {
namespace {

TEST(CompiledRun, ProgramFilesOfTheTestsAndBenchmarks) {
  for (const char* dir : {SETKOHOD_TEST_DATA "/programs", SETKOHOD_TEST_DATA "/../bench/programs"}) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      if (entry.path().extension() != ".bf") continue;
      Machine m;
      ASSERT_TRUE(LoadProgram(m, entry.path().string()).ok()) << entry.path();
      std::vector<uint8_t> input(20, 3);
      for (uint64_t steps : {1, 57, 1000, 65536, 2000000})
        testing::compiled::ExpectSame(m, input, steps, entry.path().filename());
    }
  }
}

TEST(ObservedRun, ProgramFilesOfTheTestsAndBenchmarks) {
  int programs = 0;
  for (const char* dir : {SETKOHOD_TEST_DATA "/programs", SETKOHOD_TEST_DATA "/../bench/programs"}) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      if (entry.path().extension() != ".bf") continue;
      Machine m;
      ASSERT_TRUE(LoadProgram(m, entry.path().string()).ok()) << entry.path();
      for (uint64_t steps : {1, 57, 1000, 200000})
        testing::observed::ExpectSame(m, std::vector<uint8_t>(20, 3), steps, entry.path().filename());
      ++programs;
    }
  }
  EXPECT_GT(programs, 10);
}

}  // namespace
}  // namespace setkohod
