// СЕТКОХОД on a web page: the same screens as the terminal program, on the browser
// backend. The page (web/page.js) starts it with arguments of the command line's
// kind and reads the grid through the functions below.
#include <emscripten.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "console/browser_backend.h"
#include "console/console.h"
#include "edit/edit_session.h"
#include "files/program_file.h"
#include "files/program_source.h"
#include "files/recovery.h"
#include "files/text_program.h"
#include "keys/cp866.h"
#include "ui/app.h"
#include "ui/debug_mode.h"
#include "ui/driver.h"
#include "ui/start_file.h"

namespace {

// The one App of this instance, for the page's questions about the grid.
setkohod::App* gApp = nullptr;
std::string gFormatted;

void Fail(const std::string& message) { std::fputs(("setkohod: " + message + "\n").c_str(), stderr); }

// The page's file system lives in memory; the page keeps it in the browser's storage
// (web/page.js, keepFiles) and answers once the storage holds every change, or refused
// it: 0 kept, 1 full, 2 denied, 3 failed or no answer in time.
// clang-format off
EM_ASYNC_JS(int, PageKeepFiles, (), { return await Module.page.keepFiles(); });
// clang-format on

// -1 with errno set when the storage did not take the files.
int KeepFiles() {
  switch (PageKeepFiles()) {
    case 0: return 0;
    case 1: errno = ENOSPC; break;
    case 2: errno = EACCES; break;
    default: errno = EIO; break;
  }
  return -1;
}

}  // namespace

// A save is done when the browser's storage holds it, so that nothing the storage
// refused is ever called saved: the file's fsync and the rename that puts it in place
// return only then, with the storage's refusal as their error. (Emscripten's own fsync
// waits for ever on a full storage and takes some refusals for success.)
extern "C" int fsync(int fd) {
  if (fcntl(fd, F_GETFD) < 0) return -1;
  return KeepFiles();
}
extern "C" int rename(const char* from, const char* to) {
  if (renameat(AT_FDCWD, from, AT_FDCWD, to) != 0) return -1;
  return KeepFiles();
}

extern "C" {

// The user's program, 2000 cells row by row: the page keeps it for the next visit and
// puts it in links. While a run goes on, "p" may have changed the grid; the program is
// its backup then, as for the recovery file.
EMSCRIPTEN_KEEPALIVE const uint8_t* SetkohodGrid() {
  if (gApp == nullptr) return nullptr;
  return setkohod::RecoveryRunUnderWay() ? gApp->m.PlayfieldBackup.data() : gApp->m.Playfield.data();
}

// The grid as the save dialog would write it (text: as a text program); the bytes stay
// valid until the next call, their count is SetkohodFormattedLength().
EMSCRIPTEN_KEEPALIVE const char* SetkohodFormat(int text) {
  if (gApp == nullptr) return nullptr;
  gFormatted = text ? setkohod::FormatTextProgram(gApp->m.Playfield) : setkohod::FormatProgram(gApp->m.Playfield);
  return gFormatted.data();
}
EMSCRIPTEN_KEEPALIVE int SetkohodFormattedLength() { return static_cast<int>(gFormatted.size()); }

// Whether debugging mode's editor holds a block copied (Ctrl-K, Ctrl-X): its Ctrl-V
// pastes that, and the browser's clipboard only when there is none.
EMSCRIPTEN_KEEPALIVE int SetkohodBlockCopied() {
  return gApp != nullptr && gApp->debug != nullptr && !gApp->debug->Edits.Clipboard().empty() ? 1 : 0;
}

// The delay between steps, which the speed keys set: the bench checks their answers.
EMSCRIPTEN_KEEPALIVE int SetkohodStepDelay() { return gApp == nullptr ? -1 : gApp->m.StepDelay; }

// The byte a typed character stands for, -1 when code page 866 has none.
EMSCRIPTEN_KEEPALIVE int SetkohodCp866Of(int codePoint) {
  auto byte = setkohod::UnicodeToCp866(static_cast<char32_t>(codePoint));
  return byte ? *byte : -1;
}
// The character a byte shows on the screen.
EMSCRIPTEN_KEEPALIVE int SetkohodGlyphOf(int byte) {
  return static_cast<int>(setkohod::kCp866ToUnicode[static_cast<uint8_t>(byte)]);
}

}  // extern "C"

int main(int argc, char** argv) {
  using namespace setkohod;
  // Emscripten starts with a umask of 0777, which would make every saved file mode 0
  // and unreadable on the next load.
  umask(022);
  std::vector<std::string> args = ArgsOf(argc, argv);
  // --grid FILE: the grid of a link or of an unfinished session, not a file of the
  // user's, so its path is not offered in the dialogs.
  bool gridOnly = !args.empty() && args.front() == "--grid";
  if (gridOnly) args.erase(args.begin());
  EditorOptions options;
  if (ParseError e = ParseEditorArgs(args, options); e.failed()) {
    Fail(e.message);
    options = {};
  }
  auto loaded = std::make_unique<Machine>();
  if (options.hasFile) {
    SourceResult source = LoadProgramSource(*loaded, options.file, options.text);
    if (!source.ok) {
      Fail("не удалось прочитать " + options.file + ": " + source.message);
      options.hasFile = false;
    } else if (!source.hint.empty()) {
      Fail(options.file + ": " + source.hint);
    }
  }

  BrowserBackend backend;
  // Frames as often as the page's display shows them.
  ConsoleTiming timing;
  timing.frameMs = static_cast<int>(kYieldEveryMs);
  Console console(backend, timing);
  auto app = std::make_unique<App>(console);
  gApp = app.get();
  app->Debug = options.debug;
  if (options.hasFile) {
    if (gridOnly)
      app->m.Playfield = loaded->Playfield;
    else
      StartWithFile(console, app->m, app->file, loaded->Playfield, options.file, options.text);
  }
  ProgramDriver(*app, options.hasFile);
}
