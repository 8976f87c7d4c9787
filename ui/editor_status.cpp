/*
 * Draws the debugging mode's editor window below the grid and supplies the wording of the editor's
 * notes. DrawEditorStatus only reads: it gathers the cursor, the cell, the selection, the
 * clipboard, the undo history and the file's state from App and its DebugMode, and writes them row
 * by row straight into the screen. The window is drawn whole on each call, so a caller needs no
 * record of what changed. EditNoteText stands apart because the editor also shows a note on the
 * run's panel when this window is hidden.
 */
#include "ui/editor_status.h"

#include <string>
#include <string_view>

#include "edit/edit_session.h"
#include "keys/cp866.h"
#include "ui/debug_mode.h"
#include "ui/debug_panel.h"
#include "ui/editor_keys.h"
#include "ui/panel_text.h"

namespace setkohod {

namespace {

constexpr auto kTitle = Cp866(" Редактор ");
constexpr auto kCursor = Cp866("Курсор: столбец ");
constexpr auto kRow = Cp866(", строка ");
constexpr auto kForPG = Cp866(" для p и g)");
constexpr auto kCell = Cp866("Клетка: ");
constexpr auto kDirection = Cp866("   Набор: ");
constexpr auto kSelection = Cp866("Блок: ");
constexpr auto kNone = Cp866("нет");
constexpr auto kMarking = Cp866(" (выделяется стрелками)");
constexpr auto kMoving = Cp866(" (двигается стрелками)");
constexpr auto kCopied = Cp866("   В памяти: ");
constexpr auto kUndo = Cp866("Шагов отмены: ");
constexpr auto kRedo = Cp866("   возврата: ");
constexpr auto kFile = Cp866("Файл: ");
constexpr auto kNoFile = Cp866("не загружен");
constexpr auto kAsText = Cp866(" (текст)");
constexpr auto kChanged = Cp866(", есть несохранённые изменения");
constexpr auto kUnchanged = Cp866(", изменений нет");
constexpr auto kKeys = Cp866("Клавиши:");

constexpr auto kNothingToUndo = Cp866("Отменять нечего");
constexpr auto kNothingToRedo = Cp866("Возвращать нечего");
constexpr auto kNoteCopied = Cp866("Блок в памяти");
constexpr auto kNothingCopied = Cp866("В памяти нет блока: сначала Ctrl-K или Ctrl-X");
constexpr auto kTurnedAll = Cp866("Команды направлений повёрнуты с блоком");
// Ends in a colon because DrawEditorStatus lists the cells concerned right after it.
constexpr auto kUnturned = Cp866("Нет пары при повороте (подсвечены):");
constexpr auto kDoesNotFit = Cp866("Повёрнутый блок не помещается в поле");
constexpr auto kFound = Cp866("Найдено");
constexpr auto kNotFound = Cp866("Не найдено");
constexpr auto kPasted = Cp866("Текст вставлен");
constexpr auto kPasteRefused = Cp866("Вставка отклонена: символ не из кодовой страницы 866");
constexpr auto kPasteCut = Cp866("Текст вставлен, не поместившееся отброшено");
constexpr auto kPasteTooLong = Cp866("Вставка отклонена: текст длиннее 1 МиБ");
constexpr auto kSpaceAfterRun = Cp866("Запуск окончен: пробел пишется в клетку после другой клавиши");
constexpr auto kPasteUnfinished = Cp866("Вставка отброшена: терминал не прислал её конец");

constexpr int kLeft = kPanelLeft;
using Writer = PanelWriter;

}  // namespace

// The views point at the constants above and stay valid. With no default in the switch, a compiler
// can warn when a new EditNote has no text here.
std::string_view EditNoteText(EditNote note) {
  switch (note) {
    case EditNote::None: return {};
    case EditNote::NothingToUndo: return kNothingToUndo;
    case EditNote::NothingToRedo: return kNothingToRedo;
    case EditNote::Copied: return kNoteCopied;
    case EditNote::NothingCopied: return kNothingCopied;
    case EditNote::TurnedAll: return kTurnedAll;
    case EditNote::SomeUnturned: return kUnturned;
    case EditNote::DoesNotFit: return kDoesNotFit;
    case EditNote::Found: return kFound;
    case EditNote::NotFound: return kNotFound;
    case EditNote::Pasted: return kPasted;
    case EditNote::PasteRefused: return kPasteRefused;
    case EditNote::PasteCut: return kPasteCut;
    case EditNote::PasteTooLong: return kPasteTooLong;
    case EditNote::PasteUnfinished: return kPasteUnfinished;
    case EditNote::SpaceAfterRun: return kSpaceAfterRun;
  }
  return {};
}

// For debugging mode only, since it takes its state from app.Debugging(); EditField calls it
// through DrawDebugEditor under app.Debug.
void DrawEditorStatus(App& app) {
  Screen& s = app.con.screen;
  const EditorState& e = app.editor;
  const LoadedFile& file = app.file;
  const DebugMode& mode = app.Debugging();
  const EditSession& edits = mode.Edits;
  // The low four bits are the text colour and the bits above them the background. With the
  // start-up BoxColor of 1 this is 15 + 16 = 31, and the values' colour below is 30.
  auto text = static_cast<uint8_t>(15 | app.windows.BoxColor << 4);
  auto values = static_cast<uint8_t>(14 | app.windows.BoxColor << 4);
  DrawPanelFrame(s, kEditorStatusTop, text, kTitle.view());

  GridPoint cursor{e.CursorX, e.CursorY};
  // The cursor counts from 1, while the program's p and g count from 0, so both forms are given:
  // column 12, row 5 is also x=11, y=4.
  Writer(s, kEditorStatusTop + 1, text)
      .Put(kCursor)
      .Number(e.CursorX)
      .Put(kRow)
      .Number(e.CursorY)
      .Put(" (x=")
      .Number(e.CursorX - 1u)
      .Put(", y=")
      .Number(e.CursorY - 1u)
      .Put(kForPG);
  // Rows 31 and 32 are the debugger's.
  int y = kEditorStatusHeatRow + 1;
  // The number is needed beside the character because the grid draws control bytes as blanks: an
  // empty cell (0) and a typed space (32) look alike there.
  uint8_t b = app.m.Cell(e.CursorX, e.CursorY);
  Writer(s, y++, text).Put(kCell).Number(b).Put(" = ").Byte(b).Put(kDirection).Byte(DirectionArrow(edits.Direction()));
  {
    Writer w(s, y++, text);
    w.Put(kSelection);
    // Without a selection the row says so. Moving is tested before marking, so a block being moved
    // is described as moved even if marking is on too.
    if (std::optional<GridRect> r = edits.Selection(cursor)) {
      w.Size(r->w, r->h)
          .Put(" (")
          .Number(static_cast<uint64_t>(r->x))
          .Put(",")
          .Number(static_cast<uint64_t>(r->y))
          .Put(")");
      if (mode.MovingBlock)
        w.Put(kMoving);
      else if (edits.Marking())
        w.Put(kMarking);
    } else {
      w.Put(kNone);
    }
    w.Put(kCopied);
    if (edits.Clipboard().empty())
      w.Put(kNone);
    else
      w.Size(edits.Clipboard().w, edits.Clipboard().h);
  }
  // Rows are handed out by y++, so a line added here pushes the note and the key list down, while
  // the run's lines at the end keep their fixed rows.
  Writer(s, y++, text).Put(kUndo).Number(edits.History().Steps()).Put(kRedo).Number(edits.History().RedoSteps());
  {
    Writer w(s, y++, text);
    // FileName is UTF-8 and the window is written in code page 866, hence the conversion.
    w.Put(kFile).Put(file.FileName.empty() ? kNoFile.view() : std::string_view(Utf8ToCp866(file.FileName)));
    if (file.TextFile) w.Put(kAsText);
    // Compares the contents rather than keeping a flag, so undoing back to the saved grid reads as
    // unchanged. The menu's quit makes the same comparison.
    w.Put(app.m.Playfield != file.SavedGrid ? kChanged.view() : kUnchanged.view());
  }
  {
    // The note gets the brighter role of the values' colour. With no note and no unturned cells
    // nothing is put on the row, but it still takes its place.
    Writer w(s, y++, values);
    w.Put(EditNoteText(edits.Note()));
    for (GridPoint p : edits.Unturned())
      w.Put(" (").Number(static_cast<uint64_t>(p.x)).Put(",").Number(static_cast<uint64_t>(p.y)).Put(")");
  }
  ++y;
  Writer(s, y++, text).Put(kKeys);
  std::span<const EditorKeyHelp> keys = EditorKeyList();
  // Rounded up so that an odd entry goes to the left: 18 keys give 9 and 9, 19 would give 10 and
  // 9.
  size_t half = (keys.size() + 1) / 2;
  for (size_t i = 0; i < keys.size(); ++i) {
    // With half = 9, key 9 starts the right column on the same row as key 0. The step of 39 is 14
    // columns for the name, 24 for the meaning and one blank between the halves.
    int row = y + static_cast<int>(i % half), column = kLeft + 1 + (i < half ? 0 : 39);
    Writer w(s, row, text, column);
    w.Put(keys[i].name);
    // A name must stay under 14 characters to leave a gap before its meaning. The cut keeps a long
    // left meaning out of the right column; shorter ones pass through substr whole.
    Writer(s, row, values, column + 14).Put(keys[i].Brief().substr(0, i < half ? kBriefLeft : kBriefRight));
  }
  // Fills the debugger's rows that y skipped above, for the cell under the cursor.
  DrawEditorRunLines(s, app.windows, mode, CellIndex(e.CursorX, e.CursorY), kEditorStatusRunRow,
                     kEditorStatusHeatRow);
}

}  // namespace setkohod
