#include "ui/driver.h"

#include <cstdlib>
#include <iterator>
#include <string>

#include "keys/cp866.h"
#include "keys/key_codes.h"
#include "ui/box.h"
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
constexpr std::string_view kMenuItems[] = {kWork, kLoad, kSave, kNew, kHelp, kQuit};  // as MenuItem
constexpr int kItems = static_cast<int>(MenuItem::Quit);
static_assert(std::size(kMenuItems) == kItems);

// The marker between the brackets of item n (1 at the top).
void PutMarker(Console& con, int n, uint8_t b) {
  ConsoleGoto(con, 23, 2 * n + 6);
  ConsolePutChar(con, b);
}

}  // namespace

void DrawOutputFrame(App& app) {
  Console& con = app.con;
  ConsoleSetForeground(con, 7);
  ConsoleGoto(con, 1, 26);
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

void NewProgram(App& app) {
  app.m.Playfield.fill(0);
  app.TextFile = false;
  DrawOutputFrame(app);
}

MenuItem MainMenu(App& app) {
  Console& con = app.con;
  DrawBox(app, 15, 5, 40, 15, 10, kMenuTitle.view());
  for (int i = 0; i < kItems; ++i) {
    ConsoleGoto(con, 22, 8 + 2 * i);
    ConsolePutText(con, kMenuItems[i]);
  }
  int n = 1;
  PutMarker(con, n, '*');
  ConsoleGoto(con, 1, 1);
  for (;;) {
    Key key = ConsoleReadWholeKey(con);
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
  InitHelpText(app);
  ConsoleSetMode(app.con);
  app.CursorX = 12;
  app.CursorY = 5;
  app.m.IpX = 12;
  app.m.IpY = 5;
  app.BoxColor = 1;
  ConsoleSetForeground(app.con, 7);
  ConsoleSetBackground(app.con, 0);
  ConsoleClear(app.con);
  DrawOutputFrame(app);
}

void ProgramDriver(App& app, bool fieldLoaded) {
  StartUp(app);
  if (fieldLoaded) DrawField(app);  // as after a load from the menu
  for (;;) {
    switch (MainMenu(app)) {
      case MenuItem::Work: EditField(app); break;
      case MenuItem::Load:
        LoadDialog(app);
        DrawField(app);
        break;
      case MenuItem::Save: SaveDialog(app); break;
      case MenuItem::New:
        ConsoleSetBackground(app.con, 0);
        ConsoleClear(app.con);
        NewProgram(app);
        EditField(app);
        break;
      case MenuItem::Help:
        ShowHelp(app);
        ConsoleSetBackground(app.con, 0);
        ConsoleClear(app.con);
        DrawOutputFrame(app);
        break;
      case MenuItem::Quit:
        ConsolePresent(app.con);
        app.con.backend.Exit(0);
        std::abort();
    }
  }
}

}  // namespace setkohod
