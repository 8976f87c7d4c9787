#pragma once
// What the debugging mode's editor keeps besides the grid and the cursor: the undo
// history, the typing direction, the selection, the block copied, the cells a turn
// could not turn and the text last looked for. Every change of the grid goes through
// here as one step of the history; nothing here draws or reads keys.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "edit/block.h"
#include "edit/history.h"

namespace setkohod {

// What an operation did, for the editor's status line.
enum class EditNote : uint8_t {
  None,
  NothingToUndo,
  NothingToRedo,
  Copied,
  NothingCopied,  // a paste with no block copied yet
  TurnedAll,      // a turn whose every direction command has its counterpart
  SomeUnturned,   // a turn that left commands as they were (see Unturned())
  DoesNotFit,     // a quarter turn whose block would leave the grid
  Found,
  NotFound,
  Pasted,        // a text from the terminal
  PasteRefused,  // a text with a character code page 866 lacks, or broken UTF-8
  PasteCut,      // a text that went beyond the grid's edge: the rest left out
  PasteTooLong,     // a text longer than any grid could take, dropped whole
  PasteUnfinished,  // a paste whose end never came, dropped
  SpaceAfterRun,    // a Space right after a run ended, taken as the run's, not typed
};

class EditSession {
 public:
  explicit EditSession(std::size_t historyBudget = EditHistory::kDefaultBudget) : history_(historyBudget) {}

  // The cursor moves one cell in dir (DirUp ...), wrapping at the grid's edges as the
  // arrows do. extend: Shift and an arrow, the selection grows from where it began.
  void Move(GridPoint& cursor, uint8_t dir, bool extend);
  // Home, End, Page Up and Page Down: column 1 or 80, row 1 or 25.
  void Jump(GridPoint& cursor, GridPoint to);
  // The mouse: a click puts the cursor on a cell and ends any selection; a drag from
  // there selects from the cell clicked to the cell dragged over.
  void Click(GridPoint& cursor, GridPoint at);
  void DragTo(GridPoint& cursor, GridPoint at);
  // A typed byte stored under the cursor, which then moves in the typing direction.
  void Type(Grid& grid, GridPoint& cursor, uint8_t byte);
  // Clears the cell under the cursor, then moves against the typing direction.
  void Backspace(Grid& grid, GridPoint& cursor);
  // Clears the selection, else the cursor's cell; the cursor stays.
  void Delete(Grid& grid, GridPoint cursor);
  // To the next line across the typing direction, where typing on this one began.
  void Enter(GridPoint& cursor);

  void Undo(Grid& grid, GridPoint& cursor);
  void Redo(Grid& grid, GridPoint& cursor);
  // A change of the whole grid made elsewhere (a load, "Новая прога") as one step.
  void RecordWholeGrid(const Grid& before, const Grid& after, GridPoint cursor);

  // The selection, else the cursor's cell, copied; cut clears it too.
  void Copy(const Grid& grid, GridPoint cursor);
  void Cut(Grid& grid, GridPoint cursor);
  // The block copied, its top left corner at the cursor.
  void Paste(Grid& grid, GridPoint cursor, bool transparent);
  // The selection (else the cursor's cell) mirrored or turned in place, its top left
  // corner kept.
  void Turn(Grid& grid, GridPoint& cursor, BlockTurn turn);
  // The selection moved one cell in dir, with the cursor; it stops at the grid's edge.
  void MoveBlock(Grid& grid, GridPoint& cursor, uint8_t dir);
  // Lines of code page 866 bytes as a block at the cursor, one step; cut at the grid's
  // edges (cut: whether anything was left out).
  void PasteLines(Grid& grid, GridPoint cursor, const std::vector<std::string>& lines);
  // Looks for text from the cell after the cursor on, reading row by row and wrapping;
  // an empty text looks for the one looked for last.
  void Find(const Grid& grid, GridPoint& cursor, const std::string& text);
  // What the editor did instead of an edit (a paste refused and why, a Space after a
  // run), for its status line.
  void Say(EditNote note) { note_ = note; }

  // Insert: a selection begins at the cursor and the plain arrows grow it, until Insert
  // or Esc ends it.
  void ToggleMarking(GridPoint cursor);
  void ClearSelection();
  // The rectangle between where the selection began and the cursor.
  std::optional<GridRect> Selection(GridPoint cursor) const;
  bool Marking() const { return marking_; }

  // Ctrl and an arrow.
  void SetDirection(uint8_t dir) { direction_ = dir; }
  uint8_t Direction() const { return direction_; }
  const EditHistory& History() const { return history_; }
  const Block& Clipboard() const { return clipboard_; }
  // The cells (in the grid) of the last turn whose commands have no turned form; the
  // next operation forgets them.
  const std::vector<GridPoint>& Unturned() const { return unturned_; }
  EditNote Note() const { return note_; }
  // A key that did something else: the last operation's note and cells are forgotten.
  void Forget() {
    note_ = EditNote::None;
    unturned_.clear();
  }

 private:
  GridRect Target(GridPoint cursor) const;
  // Runs change on the grid and keeps what it changed in rect as one step.
  template <class F>
  void Change(Grid& grid, GridRect rect, GridPoint cursor, F change) {
    Grid before = grid;
    change();
    history_.Record(before, grid, rect, cursor);
  }

  EditHistory history_;
  Block clipboard_;
  uint8_t direction_ = DirRight;
  bool selecting_ = false;
  bool marking_ = false;
  GridPoint anchor_;
  bool typing_ = false;  // the last key typed a byte (or was Enter): lineStart_ holds
  GridPoint lineStart_;
  std::vector<GridPoint> unturned_;
  std::string findText_;
  EditNote note_ = EditNote::None;
};

// The cell one on from p in dir, wrapping at the edges.
GridPoint StepFrom(GridPoint p, uint8_t dir);

}  // namespace setkohod
