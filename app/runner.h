#pragma once
// The headless runner: a program file run to "@" with stdin and stdout.
namespace setkohod {
int RunnerMain(int argc, char** argv);
}
