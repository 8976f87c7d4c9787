// The parsed options behind both command lines, where the programs' own behaviour
// does not show them (the terminal backend's flag, values given with "=").
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"

namespace setkohod {
namespace {

TEST(CommandLine, EditorOptions) {
  EditorOptions o;
  // After "--" even a name that begins with dashes is taken as the file.
  ASSERT_FALSE(ParseEditorArgs({"--colours=terminal", "--text", "--", "--x.txt"}, o).failed());
  EXPECT_TRUE(o.terminalColours);
  EXPECT_TRUE(o.text);
  EXPECT_TRUE(o.hasFile);
  EXPECT_EQ(o.file, "--x.txt");
  EditorOptions none;
  ASSERT_FALSE(ParseEditorArgs({}, none).failed());
  EXPECT_FALSE(none.hasFile || none.text || none.terminalColours || none.help || none.version || none.debug);
  // The flag counts before or after the file name; in the last list the second "-d" follows "--"
  // and is therefore the file.
  for (std::vector<std::string> debug :
       {std::vector<std::string>{"--debug"}, {"-d", "f.bf"}, {"f.bf", "-d"}, {"-d", "--", "-d"}}) {
    EditorOptions d;
    ASSERT_FALSE(ParseEditorArgs(debug, d).failed()) << debug[0];
    EXPECT_TRUE(d.debug) << debug[0];
    EXPECT_EQ(d.hasFile, debug.size() > 1) << debug[0];
  }
  // "--text" fails for want of a file, and "-" is refused here although the runner takes it as its
  // file.
  for (std::vector<std::string> bad :
       {std::vector<std::string>{"--colours=dos"}, {"--text"}, {"a", "b"}, {"-"}, {"--debug=1"}, {"-D"}}) {
    EditorOptions e;
    EXPECT_TRUE(ParseEditorArgs(bad, e).failed()) << bad[0];
  }
}

TEST(CommandLine, RunnerOptions) {
  RunnerOptions o;
  // The limit is the largest 64-bit value, given with "=", while the trace file's name comes as a
  // separate argument.
  ASSERT_FALSE(
      ParseRunnerArgs({"--max-steps=18446744073709551615", "--trace-file", "t.log", "--raw", "-"}, o).failed());
  EXPECT_TRUE(o.hasMaxSteps);
  EXPECT_EQ(o.maxSteps, 18446744073709551615u);
  EXPECT_TRUE(o.trace);
  EXPECT_EQ(o.traceFile, "t.log");
  EXPECT_TRUE(o.raw);
  EXPECT_EQ(o.file, "-");
  RunnerOptions plain;
  ASSERT_FALSE(ParseRunnerArgs({"p.bf"}, plain).failed());
  EXPECT_FALSE(plain.hasMaxSteps || plain.trace || plain.raw || plain.text || plain.stats);
  // In the fifth list the second "--" is already a file name, which makes "p.bf" one too many. The
  // last two show that the two trace options exclude each other in either order.
  for (std::vector<std::string> bad : {std::vector<std::string>{"--raw=1", "p.bf"},
                                       {"--trace-file=", "p.bf"},
                                       {"--max-steps", "1e3", "p.bf"},
                                       {"--max-steps=", "p.bf"},
                                       {"--", "--", "p.bf"},
                                       {"--trace", "--trace-file=t.log", "p.bf"},
                                       {"--trace-file", "t.log", "--trace", "p.bf"}}) {
    RunnerOptions e;
    EXPECT_TRUE(ParseRunnerArgs(bad, e).failed()) << bad[0];
  }
}

TEST(CommandLine, StepCounts) {
  uint64_t v = 7;
  EXPECT_TRUE(ParseStepCount("0", v));
  EXPECT_EQ(v, 0u);
  // Leading zeros must not count as overflow, though they make the text longer than the 20 digits
  // of the largest value.
  EXPECT_TRUE(ParseStepCount("00018446744073709551615", v));
  EXPECT_EQ(v, 18446744073709551615u);
  // 18446744073709551616 is one above the largest value, and the last entry is a digit outside
  // ASCII.
  for (const char* bad : {"", "-0", "+1", "1 ", " 1", "18446744073709551616", "1_000", "٣"}) {
    // Set again for each text, so that a value written by one refusal cannot hide behind another.
    v = 7;
    EXPECT_FALSE(ParseStepCount(bad, v)) << bad;
    EXPECT_EQ(v, 7u) << "a refused count changes nothing";
  }
}

}  // namespace
}  // namespace setkohod
