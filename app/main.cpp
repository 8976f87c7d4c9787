// СЕТКОХОД: the full-screen editor and visual interpreter of Befunge.
#include <cstdio>
#include <memory>
#include <string>

#include "app/command_line.h"
#include "console/console.h"
#include "console/terminal_backend.h"
#include "files/program_source.h"
#include "files/recovery.h"
#include "ui/app.h"
#include "ui/driver.h"
#include "ui/start_file.h"

#ifndef SETKOHOD_VERSION
#define SETKOHOD_VERSION "0"
#endif

namespace {

void Fail(const std::string& message) { std::fputs(("setkohod: " + message + "\n").c_str(), stderr); }

}  // namespace

int main(int argc, char** argv) {
  using namespace setkohod;
  EditorOptions options;
  if (ParseError e = ParseEditorArgs(ArgsOf(argc, argv), options); e.failed()) {
    Fail(e.message);
    std::fputs(kEditorUsage, stderr);
    return kExitUsage;
  }
  if (options.help || options.version) {
    std::fputs(options.help ? kEditorHelp : "setkohod " SETKOHOD_VERSION "\n", stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : kExitUsage;
  }
  // The file is read before the screen starts, so that what went wrong stays readable
  // in the shell.
  auto loaded = std::make_unique<Machine>();
  if (options.hasFile) {
    SourceResult source = LoadProgramSource(*loaded, options.file, options.text);
    if (!source.ok) {
      Fail("не удалось прочитать " + options.file + ": " + source.message);
      return kExitFile;
    }
    if (!source.hint.empty()) Fail(options.file + ": " + source.hint);
  }

  TerminalOptions terminal;
  if (options.terminalColours) terminal.colours = ColourChoice::kTerminal;  // the theme's, not the DOS palette
  TerminalBackend backend(terminal);
  Console console(backend);
  auto app = std::make_unique<App>(console);
  app->Debug = options.debug;
  // Nothing typed is lost when Ctrl-C or a signal ends the program.
  RecoveryWatch(app->m);
  if (options.hasFile) {
    StartWithFile(console, app->m, app->file, loaded->Playfield, options.file, options.text);
    RecoveryNoteFile(options.file, loaded->Playfield);
  }
  SetAbnormalExitHook(RecoveryOnAbnormalExit);
  ProgramDriver(*app, options.hasFile);
}
