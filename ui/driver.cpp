/*
 * Brings the screen and the editor's state to their start values, then loops for good between the
 * main menu and the action chosen in it. MainMenu draws the window, follows the marker and hands
 * back a MenuItem; ProgramDriver switches on it and repairs whatever the action's window covered
 * before the menu is drawn again. The grid, the loaded file's record and the window colour live in
 * App and are shared by the actions. Loading and starting anew both replace the whole grid, so in
 * debugging mode they also drop the old marks and report the change with a copy taken beforehand.
 * Quitting is the one way out of the loop.
 */
#include "ui/driver.h"

#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>

#include "keys/cp866.h"
#include "keys/key_codes.h"
#include "ui/box.h"
#include "ui/debug_editor.h"
#include "ui/debug_mode.h"
#include "ui/dialogs.h"
#include "ui/display.h"
#include "ui/editor.h"
#include "ui/help.h"

namespace setkohod {

namespace {

constexpr auto kMenuTitle = Cp866("СЕТКОХОД 1.0.1");
constexpr auto kWork = Cp866("[ ] Работать");
constexpr auto kLoad = Cp866("[ ] Загрузить прогу");
constexpr auto kSave = Cp866("[ ] Сохранить прогу");
constexpr auto kNew = Cp866("[ ] Новая прога");
constexpr auto kHelp = Cp866("[ ] Помошь");
constexpr auto kQuit = Cp866("[ ] Выход");
// MenuItem counts from 1, so item n is kMenuItems[n - 1]. The assertion below catches a missing
// text but not two texts in the wrong order.
constexpr std::string_view kMenuItems[] = {kWork, kLoad, kSave, kNew, kHelp, kQuit};  // as MenuItem
constexpr int kItems = static_cast<int>(MenuItem::Quit);
static_assert(std::size(kMenuItems) == kItems);

// The marker between the brackets of item n (1 at the top).
void PutMarker(Console& con, int n, uint8_t b) {
  // Column 23 is the blank inside "[ ]", whose text MainMenu starts at column 22. The row must
  // match MainMenu's 8 + 2 * i: item 1 is on row 8, item 6 on row 18.
  ConsoleGoto(con, 23, 2 * n + 6);
  ConsolePutChar(con, b);
}

// The item a left click lands on (its row, from the box's edge to its edge), or 0.
int ClickedItem(Console& con) {
  std::optional<MouseEvent> e = con.backend.TakeMouse();
  // Releases, other buttons and clicks outside the box's inner columns choose nothing, nor do the
  // blank rows between items. A left press on row 12 gives 3, the save item.
  if (!e || e->kind != MouseEvent::Kind::Press || e->button != 0 || e->x < 16 || e->x > 53) return 0;
  for (int n = 1; n <= kItems; ++n)
    if (e->y == 2 * n + 6) return n;
  return 0;
}

// A new grid takes its marks away: they were the program's before.
void ForgetMarks(DebugMode& mode) {
  mode.Session.ClearMarks();
  ShowMarks(mode);
}

}  // namespace

// Uses the background the caller has set, so callers set it to 0 first.
void DrawOutputFrame(Console& con) {
  ConsoleSetForeground(con, 7);
  ConsoleGoto(con, 1, 26);
  // Each string is 1 + 78 + 1 = 80 characters, a full screen row. Written one after another from
  // column 1 of row 26, they fill rows 26 to 28 with no move between them; another length would
  // shift the rows that follow.
  std::string top(1, '\xC9'), side(1, '\xBA'), bottom(1, '\xC8');
  top.append(78, '\xCD');
  top += '\xBB';
  side.append(78, ' ');
  side += '\xBA';
  bottom.append(78, '\xCD');
  bottom += '\xBC';
  ConsolePutText(con, top);
  ConsolePutText(con, side);
  ConsolePutText(con, bottom);
}

// FileName and SavedGrid stay as they were, so the empty grid is still compared with the one last
// saved.
void NewProgram(Console& con, Machine& m, LoadedFile& file) {
  m.Playfield.fill(0);
  file.TextFile = false;
  DrawOutputFrame(con);
}

MenuItem MainMenu(Console& con, const WindowState& windows, bool mouse) {
  DrawBox(con, windows, 15, 5, 40, 15, 10, kMenuTitle.view());
  for (int i = 0; i < kItems; ++i) {
    ConsoleGoto(con, 22, 8 + 2 * i);
    ConsolePutText(con, kMenuItems[i]);
  }
  int n = 1;
  PutMarker(con, n, '*');
  ConsoleGoto(con, 1, 1);
  for (;;) {
    // Mouse reports are wanted only during the wait, so they are switched off again before
    // anything acts on the key.
    if (mouse) con.backend.EditorKeys(true);
    Key key = ConsoleReadWholeKey(con);
    // The click is looked at before ConsoleDropHostKey gets the key; one that hits no item gives 0
    // and goes on to that check.
    int clicked = mouse && key.extended && key.code == kScanMouse ? ClickedItem(con) : 0;
    if (mouse) con.backend.EditorKeys(false);
    if (clicked != 0) {
      PutMarker(con, n, ' ');
      PutMarker(con, clicked, '*');
      ConsoleGoto(con, 1, 1);
      return static_cast<MenuItem>(clicked);
    }
    if (ConsoleDropHostKey(con, key)) continue;  // no paste, no other report, acts here
    // The marker is erased at the old row before n changes. Both ends wrap: up from item 1 goes to
    // item 6, down from item 6 to item 1.
    PutMarker(con, n, ' ');
    if (key.code == kScanUp)
      n = n == 1 ? kItems : n - 1;
    else if (key.code == kScanDown)
      n = n == kItems ? 1 : n + 1;
    PutMarker(con, n, '*');
    ConsoleGoto(con, 1, 1);
    if (key.code == kKeyEnter) return static_cast<MenuItem>(n);
  }
}

void StartUp(App& app) {
  Console& con = app.con;
  InitHelpText(app.help);
  ConsoleSetMode(con);
  // The editor's cursor and the pointer start on the same cell because EditField highlights the
  // pointer's cell and moves the pointer to the cursor only after a key.
  app.editor.CursorX = 12;
  app.editor.CursorY = 5;
  app.m.IpX = 12;
  app.m.IpY = 5;
  app.windows.BoxColor = 1;
  ConsoleSetForeground(con, 7);
  ConsoleSetBackground(con, 0);
  ConsoleClear(con);
  DrawOutputFrame(con);
}

void ProgramDriver(App& app, bool fieldLoaded) {
  Console& con = app.con;
  StartUp(app);
  if (fieldLoaded) DrawField(con, app.m, ShownBreakpoints(app));  // as after a load from the menu
  for (;;) {
    switch (MainMenu(con, app.windows, app.Debug)) {
      case MenuItem::Work: EditField(app); break;
      case MenuItem::Load: {
        // The dialog writes into the grid in place, so the earlier contents must be copied before
        // it opens.
        const auto before = app.m.Playfield;
        if (LoadDialog(con, app.m, app.file, app.windows, app.Debug)) {
          // Done before DrawField below, which would otherwise paint the old program's marks over
          // the new one.
          if (app.debug) ForgetMarks(*app.debug);
          if (app.Debug) NoteWholeGridChange(app, before);
        }
        // Drawn even when nothing was loaded, since the dialog's box has covered part of the grid.
        DrawField(con, app.m, ShownBreakpoints(app));
        break;
      }
      // SaveDialog redraws the grid under its box itself, so no DrawField follows.
      case MenuItem::Save: SaveDialog(con, app.m, app.file, app.windows, ShownBreakpoints(app), app.Debug); break;
      case MenuItem::New: {
        const auto before = app.m.Playfield;
        ConsoleSetBackground(con, 0);
        ConsoleClear(con);
        // Draws the output frame but not the grid; EditField draws that on entry.
        NewProgram(con, app.m, app.file);
        if (app.debug) ForgetMarks(*app.debug);
        if (app.Debug) NoteWholeGridChange(app, before);
        EditField(app);
        break;
      }
      case MenuItem::Help:
        app.editor.LastKey = ShowHelp(con, app.help, app.windows);
        ConsoleSetBackground(con, 0);
        ConsoleClear(con);
        DrawOutputFrame(con);
        break;
      case MenuItem::Quit:
        // The debugging mode knows which grid was last saved: work is not lost unasked.
        if (app.Debug && app.m.Playfield != app.file.SavedGrid && !QuitUnsavedDialog(con, app.windows)) {
          // The user chose to stay: the question's box is removed by drawing the grid, and the
          // menu comes up again.
          DrawField(con, app.m, ShownBreakpoints(app));
          break;
        }
        ConsolePresent(con);
        con.backend.Exit(0);
        // Reached only if Exit returns; it keeps the [[noreturn]] promise.
        std::abort();
    }
  }
}

}  // namespace setkohod
