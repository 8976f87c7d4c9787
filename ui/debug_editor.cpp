#include "ui/debug_editor.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "edit/edit_session.h"
#include "files/text_program.h"
#include "keys/cp866.h"
#include "keys/key_codes.h"
#include "ui/box.h"
#include "ui/debug_mode.h"
#include "ui/debug_panel.h"
#include "ui/dialogs.h"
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
std::string AskFindText(Console& con, WindowState& windows) {
  uint8_t kept[kLineMax];
  std::copy(std::begin(con.lineBuffer), std::end(con.lineBuffer), kept);
  int keptStored = con.lineStored;
  std::string text = AskLine(con, windows, kFindTitle.view(), kFindLabel.view(), 20);
  std::copy(std::begin(kept), std::end(kept), con.lineBuffer);
  con.lineStored = keptStored;
  return text;
}

// A paste that changes nothing says why in the status window, shown for it: a paste
// that silently does nothing looks like a lost one.
void RefusePaste(DebugMode& mode, EditNote why) {
  mode.Edits.Say(why);
  mode.StatusShown = true;
}

void PasteFromTerminal(Console& con, Grid& g, DebugMode& mode, GridPoint cursor) {
  std::vector<std::string> lines;
  if (ParsePastedText(con.backend.TakePaste(), lines).failed())
    RefusePaste(mode, EditNote::PasteRefused);
  else
    mode.Edits.PasteLines(g, cursor, lines);
}

// The mouse in the editor: a click on a cell puts the cursor there, a drag selects,
// a click on the typing direction's mark turns it a quarter clockwise.
void MouseInEditor(Console& con, EditSession& s, GridPoint& c) {
  std::optional<MouseEvent> e = con.backend.TakeMouse();
  if (!e || e->button != 0) return;
  bool onGrid = OnGrid(e->x, e->y);
  if (e->kind == MouseEvent::Kind::Press && onGrid) {
    s.Click(c, {e->x, e->y});
  } else if (e->kind == MouseEvent::Kind::Drag && onGrid) {
    s.DragTo(c, {e->x, e->y});
  } else if (e->kind == MouseEvent::Kind::Press && e->y == kDirectionMarkRow && e->x >= 3 && e->x <= 5) {
    static constexpr uint8_t kClockwise[] = {0, DirRight, DirDown, DirLeft, DirUp};  // after up, right, down, left
    s.SetDirection(kClockwise[s.Direction()]);
  }
}

// Leaves dir untouched when scan is no plain arrow, so callers use dir only after a true result.
bool ArrowDirection(uint8_t scan, uint8_t& dir) {
  switch (scan) {
    case kScanUp: dir = DirUp; return true;
    case kScanDown: dir = DirDown; return true;
    case kScanLeft: dir = DirLeft; return true;
    case kScanRight: dir = DirRight; return true;
    default: return false;
  }
}

bool ExtendedKey(Console& con, Grid& g, DebugMode& mode, GridPoint& c, uint8_t scan) {
  EditSession& s = mode.Edits;
  uint8_t dir = 0;
  if (ArrowDirection(scan, dir)) {
    if (mode.MovingBlock)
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
      mode.StatusShown = !mode.StatusShown;
      if (!mode.StatusShown) {  // the rows as they were before the window
        Screen& screen = con.screen;
        for (int y = kEditorStatusTop; y <= Screen::kHeight; ++y)
          for (int x = 1; x <= Screen::kWidth; ++x) screen.At(x, y) = ScreenCell{' ', 7};
      }
      return true;
    case kScanPaste: PasteFromTerminal(con, g, mode, c); return true;
    case kScanMouse: MouseInEditor(con, s, c); return true;
    case kScanPasteTooLong: RefusePaste(mode, EditNote::PasteTooLong); return true;
    case kScanPasteUnfinished: RefusePaste(mode, EditNote::PasteUnfinished); return true;
    default: return false;
  }
}

bool CharacterKey(Console& con, WindowState& windows, Grid& g, DebugMode& mode, GridPoint& c, uint8_t code) {
  EditSession& s = mode.Edits;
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
    case kKeyCtrlD: mode.MovingBlock = true; return true;
    case kKeyCtrlL: s.Turn(g, c, BlockTurn::MirrorLeftRight); return true;
    case kKeyCtrlU: s.Turn(g, c, BlockTurn::MirrorUpDown); return true;
    case kKeyCtrlR: s.Turn(g, c, BlockTurn::Clockwise); return true;
    case kKeyCtrlE: s.Turn(g, c, BlockTurn::Anticlockwise); return true;
    case kKeyCtrlF: {
      std::string text = AskFindText(con, windows);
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
  DebugMode& mode = app.Debugging();
  EditorState& e = app.editor;
  GridPoint c{e.CursorX, e.CursorY};
  mode.Edits.Forget();
  // Moving a block: the arrows move it; Esc, Enter or Ctrl-D again end it, and any
  // other key ends it and acts as ever.
  if (mode.MovingBlock && !(key.extended && (key.code == kScanUp || key.code == kScanDown || key.code == kScanLeft ||
                                             key.code == kScanRight))) {
    mode.MovingBlock = false;
    if (!key.extended && (key.code == kKeyEsc || key.code == kKeyEnter || key.code == kKeyCtrlD)) return true;
  }
  bool taken = key.extended ? ExtendedKey(app.con, app.m.Playfield, mode, c, key.code)
                            : CharacterKey(app.con, app.windows, app.m.Playfield, mode, c, key.code);
  e.CursorX = static_cast<uint8_t>(c.x);
  e.CursorY = static_cast<uint8_t>(c.y);
  return taken;
}

void DrawDebugEditor(App& app) {
  Console& con = app.con;
  Machine& m = app.m;
  EditorState& e = app.editor;
  DebugMode& mode = app.Debugging();
  EditSession& s = mode.Edits;
  // The heat map belongs to the grid its run ran.
  if (mode.HeatView && !mode.Session.Recorded(m)) {
    mode.HeatView = false;
    ShowMarks(mode);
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
  if (mode.StatusShown)
    DrawEditorStatus(app);
  else if (mode.HeatView)
    DrawPanelCursorLine(screen, app.windows, mode, CellIndex(e.CursorX, e.CursorY));
  if (!mode.StatusShown && mode.Session.End()) DrawPanelEndedKeys(screen, app.windows, mode);
  DrawCursorCell(con, m, breakpoints, m.IpX, m.IpY);
}

void NoteWholeGridChange(App& app, const std::array<uint8_t, kFieldCells>& before) {
  app.Debugging().Edits.RecordWholeGrid(before, app.m.Playfield, {app.editor.CursorX, app.editor.CursorY});
}

}  // namespace setkohod
