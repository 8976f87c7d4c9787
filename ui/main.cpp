// СЕТКОХОД: the full-screen editor and visual interpreter of Befunge.
#include <memory>

#include "console/console.h"
#include "console/terminal_backend.h"
#include "ui/app.h"
#include "ui/driver.h"

int main() {
  using namespace setkohod;
  TerminalBackend backend;
  Console console(backend);
  auto app = std::make_unique<App>(console);
  ProgramDriver(*app);
}
