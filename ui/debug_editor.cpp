#include "ui/debug_editor.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "debugger/session.h"
#include "edit/edit_session.h"
#include "files/text_program.h"
#include "keys/cp866.h"
#include "keys/key_codes.h"
#include "ui/box.h"
#include "ui/debug_panel.h"
#include "ui/display.h"
#include "ui/editor_keys.h"
#include "ui/editor_status.h"

namespace setkohod {

namespace {

constexpr auto kFindTitle = Cp866("Поиск");
constexpr auto kFindLabel = Cp866("Текст (пустой: искать дальше)");
constexpr int kSelectionBackground = 1;
constexpr int kUnturnedBackground = 5;
constexpr int kDirectionMarkRow = 28;  // the output frame's lower edge, columns 3-5

// Ctrl-F: a text asked in a box as the dialogs ask a path. Line input's memory of the
// last path stays the path's, for the dialogs' Ctrl-F.
std::string AskFindText(App& app) {
  Console& con = app.con;
  uint8_t kept[kLineMax];
  std::copy(std::begin(con.lineBuffer), std::end(con.lineBuffer), kept);
  int keptStored = con.lineStored;
  app.windows.BoxColor = 2;
  DrawBox(con, app.windows, 10, 10, 50, 4, 15, kFindTitle.view());
  app.windows.BoxColor = 1;
  ConsoleGoto(con, 20, 11);
  ConsolePutText(con, kFindLabel.view());
  ConsoleGoto(con, 12, 12);
  std::string text = ConsoleReadLine(con);
  std::copy(std::begin(kept), std::end(kept), con.lineBuffer);
  con.lineStored = keptStored;
  return text;
}

// A paste that changes nothing says why in the status window, shown for it: a paste
// that silently does nothing looks like a lost one.
void RefusePaste(App& app, EditSession& s, EditNote why) {
  s.Say(why);
  app.editor.StatusShown = true;
}

void PasteFromTerminal(App& app, EditSession& s, GridPoint cursor) {
  std::vector<std::string> lines;
  if (ParsePastedText(app.con.backend.TakePaste(), lines).failed())
    RefusePaste(app, s, EditNote::PasteRefused);
  else
    s.PasteLines(app.m.Playfield, cursor, lines);
}

// The mouse in the editor: a click on a cell puts the cursor there, a drag selects,
// a click on the typing direction's mark turns it a quarter clockwise.
void MouseInEditor(App& app, EditSession& s, GridPoint& c) {
  std::optional<MouseEvent> e = app.con.backend.TakeMouse();
  if (!e || e->button != 0) return;
  bool onGrid = e->x >= 1 && e->x <= kFieldWidth && e->y >= 1 && e->y <= kFieldHeight;
  if (e->kind == MouseEvent::Kind::Press && onGrid) {
    s.Click(c, {e->x, e->y});
  } else if (e->kind == MouseEvent::Kind::Drag && onGrid) {
    s.DragTo(c, {e->x, e->y});
  } else if (e->kind == MouseEvent::Kind::Press && e->y == kDirectionMarkRow && e->x >= 3 && e->x <= 5) {
    static constexpr uint8_t kClockwise[] = {0, DirRight, DirDown, DirLeft, DirUp};  // after up, right, down, left
    s.SetDirection(kClockwise[s.Direction()]);
  }
}

bool ArrowDirection(uint8_t scan, uint8_t& dir) {
  switch (scan) {
    case kScanUp: dir = DirUp; return true;
    case kScanDown: dir = DirDown; return true;
    case kScanLeft: dir = DirLeft; return true;
    case kScanRight: dir = DirRight; return true;
    default: return false;
  }
}

bool ExtendedKey(App& app, EditSession& s, GridPoint& c, uint8_t scan) {
  Grid& g = app.m.Playfield;
  EditorState& e = app.editor;
  uint8_t dir = 0;
  if (ArrowDirection(scan, dir)) {
    if (e.MovingBlock)
      s.MoveBlock(g, c, dir);
    else
      s.Move(c, dir, false);
    return true;
  }
  if (ArrowDirection(static_cast<uint8_t>(scan & 0x7F), dir) && (scan & 0x80)) {  // Shift
    s.Move(c, dir, true);
    return true;
  }
  switch (scan) {
    case kScanCtrlUp: s.SetDirection(DirUp); return true;
    case kScanCtrlDown: s.SetDirection(DirDown); return true;
    case kScanCtrlLeft: s.SetDirection(DirLeft); return true;
    case kScanCtrlRight: s.SetDirection(DirRight); return true;
    case kScanHome: s.Jump(c, {1, c.y}); return true;
    case kScanEnd: s.Jump(c, {kFieldWidth, c.y}); return true;
    case kScanPageUp: s.Jump(c, {c.x, 1}); return true;
    case kScanPageDown: s.Jump(c, {c.x, kFieldHeight}); return true;
    case kScanDelete: s.Delete(g, c); return true;
    case kScanInsert: s.ToggleMarking(c); return true;
    case kScanF12:
      e.StatusShown = !e.StatusShown;
      if (!e.StatusShown) {  // the rows as they were before the window
        Screen& screen = app.con.screen;
        for (int y = kEditorStatusTop; y <= Screen::kHeight; ++y)
          for (int x = 1; x <= Screen::kWidth; ++x) screen.At(x, y) = ScreenCell{' ', 7};
      }
      return true;
    case kScanPaste: PasteFromTerminal(app, s, c); return true;
    case kScanMouse: MouseInEditor(app, s, c); return true;
    case kScanPasteTooLong: RefusePaste(app, s, EditNote::PasteTooLong); return true;
    case kScanPasteUnfinished: RefusePaste(app, s, EditNote::PasteUnfinished); return true;
    default: return false;
  }
}

bool CharacterKey(App& app, EditSession& s, GridPoint& c, uint8_t code) {
  Grid& g = app.m.Playfield;
  switch (code) {
    case kKeyBackspace: s.Backspace(g, c); return true;
    case kKeyEnter: s.Enter(c); return true;
    case kKeyEsc: s.ClearSelection(); return true;
    case kKeyCtrlZ: s.Undo(g, c); return true;
    case kKeyCtrlY: s.Redo(g, c); return true;
    case kKeyCtrlK: s.Copy(g, c); return true;
    case kKeyCtrlX: s.Cut(g, c); return true;
    case kKeyCtrlV: s.Paste(g, c, false); return true;
    case kKeyCtrlP: s.Paste(g, c, true); return true;
    case kKeyCtrlD: app.editor.MovingBlock = true; return true;
    case kKeyCtrlL: s.Turn(g, c, BlockTurn::MirrorLeftRight); return true;
    case kKeyCtrlU: s.Turn(g, c, BlockTurn::MirrorUpDown); return true;
    case kKeyCtrlR: s.Turn(g, c, BlockTurn::Clockwise); return true;
    case kKeyCtrlE: s.Turn(g, c, BlockTurn::Anticlockwise); return true;
    case kKeyCtrlF: {
      std::string text = AskFindText(app);
      s.Find(g, c, text);
      return true;
    }
    case kKeyCtrlG: s.Find(g, c, ""); return true;
    default:
      if (code < 32) return false;
      s.Type(g, c, code);  // capitals too: here B, C, H, K, M and P are no commands
      return true;
  }
}

}  // namespace

bool DebugEditKey(App& app, Key key) {
  EditSession& s = app.EditState();
  EditorState& e = app.editor;
  GridPoint c{e.CursorX, e.CursorY};
  s.Forget();
  // Moving a block: the arrows move it; Esc, Enter or Ctrl-D again end it, and any
  // other key ends it and acts as ever.
  if (e.MovingBlock && !(key.extended && (key.code == kScanUp || key.code == kScanDown || key.code == kScanLeft ||
                                          key.code == kScanRight))) {
    e.MovingBlock = false;
    if (!key.extended && (key.code == kKeyEsc || key.code == kKeyEnter || key.code == kKeyCtrlD)) return true;
  }
  bool taken = key.extended ? ExtendedKey(app, s, c, key.code) : CharacterKey(app, s, c, key.code);
  e.CursorX = static_cast<uint8_t>(c.x);
  e.CursorY = static_cast<uint8_t>(c.y);
  return taken;
}

void DrawDebugEditor(App& app) {
  Console& con = app.con;
  Machine& m = app.m;
  EditorState& e = app.editor;
  EditSession& s = app.EditState();
  // The heat map belongs to the grid its run ran.
  if (app.HeatView && !app.DebugState().Recorded(m)) {
    app.HeatView = false;
    ShowMarks(app);
  }
  const uint8_t* breakpoints = ShownBreakpoints(app);
  m.IpX = e.CursorX;  // the grid's highlight is the cursor's
  m.IpY = e.CursorY;
  DrawField(con, m, breakpoints);
  Screen& screen = con.screen;
  auto paint = [&](int x, int y, int background) {
    ScreenCell& cell = screen.At(x, y);
    cell.attr = static_cast<uint8_t>((cell.attr & 0x0F) | background << 4);
  };
  if (std::optional<GridRect> r = s.Selection({e.CursorX, e.CursorY}))
    for (int y = r->y; y < r->y + r->h; ++y)
      for (int x = r->x; x < r->x + r->w; ++x) paint(x, y, kSelectionBackground);
  for (GridPoint p : s.Unturned()) paint(p.x, p.y, kUnturnedBackground);
  // The typing direction, in the output frame's lower edge.
  static constexpr uint8_t kArrows[] = {0, 0x18, 0x1A, 0x19, 0x1B};
  screen.At(3, kDirectionMarkRow) = ScreenCell{0xB5, 7};
  screen.At(4, kDirectionMarkRow) = ScreenCell{kArrows[s.Direction()], 15};
  screen.At(5, kDirectionMarkRow) = ScreenCell{0xC6, 7};
  if (e.StatusShown)
    DrawEditorStatus(app);
  else if (app.HeatView)
    DrawPanelCursorLine(app, (e.CursorY - 1) * kFieldWidth + (e.CursorX - 1));
  if (!e.StatusShown && app.DebugState().end) DrawPanelEndedKeys(app);
  DrawCursorCell(con, m, breakpoints, m.IpX, m.IpY);
}

void NoteWholeGridChange(App& app, const std::array<uint8_t, kFieldCells>& before) {
  app.EditState().RecordWholeGrid(before, app.m.Playfield, {app.editor.CursorX, app.editor.CursorY});
}

}  // namespace setkohod
