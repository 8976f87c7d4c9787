// setkohod-run: runs a program file headless, for scripts, tests and benchmarks.
#include "app/runner.h"

int main(int argc, char** argv) { return setkohod::RunnerMain(argc, argv); }
