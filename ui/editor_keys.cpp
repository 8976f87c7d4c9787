/*
 * Holds the texts that describe the debugging mode's editor keys, as one table that the status
 * window and the page of keys can both read. An entry pairs the key's name with its meaning, and
 * adds a shorter wording where the meaning would overrun the status window. The table only
 * describes: changing an entry changes no key's action.
 */
#include "ui/editor_keys.h"

#include "keys/cp866.h"

namespace setkohod {

namespace {

// Each text a constant of its own: a Cp866 literal lives where it is made.
constexpr auto kShiftArrows = Cp866("Shift-стрелка");
constexpr auto kShiftArrowsDo = Cp866("выделить блок");
constexpr auto kIns = Cp866("Ins");
constexpr auto kInsDo = Cp866("выделять стрелками / снять");
// The full meaning takes 26 characters and the left column has 24, so this shorter one is shown
// there.
constexpr auto kInsBrief = Cp866("выделять стрелками");
constexpr auto kCtrlArrows = Cp866("Ctrl-стрелка");
constexpr auto kCtrlArrowsDo = Cp866("направление набора");
constexpr auto kDel = Cp866("Del");
constexpr auto kDelDo = Cp866("стереть клетку или блок");
constexpr auto kHomeEnd = Cp866("Home End");
constexpr auto kHomeEndDo = Cp866("в столбец 1 или 80");
constexpr auto kPages = Cp866("PgUp PgDn");
constexpr auto kPagesDo = Cp866("в строку 1 или 25");
constexpr auto kEnter = Cp866("Enter");
constexpr auto kEnterDo = Cp866("на новую строку набора");
constexpr auto kUndo = Cp866("Ctrl-Z Ctrl-Y");
constexpr auto kUndoDo = Cp866("отменить, вернуть");
constexpr auto kCopy = Cp866("Ctrl-K Ctrl-X");
constexpr auto kCopyDo = Cp866("копировать, вырезать");
constexpr auto kPaste = Cp866("Ctrl-V");
constexpr auto kPasteDo = Cp866("вставить у курсора");
constexpr auto kClear = Cp866("Ctrl-P");
constexpr auto kClearDo = Cp866("вставить, пробелы прозрачны");
constexpr auto kClearBrief = Cp866("вставить прозрачно");
constexpr auto kMove = Cp866("Ctrl-D");
constexpr auto kMoveDo = Cp866("двигать блок стрелками");
constexpr auto kMirror = Cp866("Ctrl-L Ctrl-U");
constexpr auto kMirrorDo = Cp866("отразить: лево-право, верх-низ");
constexpr auto kMirrorBrief = Cp866("отразить: гориз., верт.");
constexpr auto kTurn = Cp866("Ctrl-R Ctrl-E");
constexpr auto kTurnDo = Cp866("повернуть: по часовой, против");
// Exactly 25 characters, all the room of the right column; one more would be cut off.
constexpr auto kTurnBrief = Cp866("повернуть: по/против час.");
constexpr auto kFind = Cp866("Ctrl-F Ctrl-G");
// Also exactly 25 characters, so it needs no brief form.
constexpr auto kFindDo = Cp866("найти текст, найти дальше");
constexpr auto kEsc = Cp866("Esc");
constexpr auto kEscDo = Cp866("снять выделение");
constexpr auto kStatus = Cp866("F12");
constexpr auto kStatusDo = Cp866("это окно: скрыть, показать");
constexpr auto kStatusBrief = Cp866("скрыть или показать окно");
// These letters have the same codes as the scan codes of F8, F9 and the arrows, which the plain
// editor compares without looking at the 0 before them. The entry tells the user that here they
// are typed.
constexpr auto kTyped = Cp866("B C H K M P");
constexpr auto kTypedDo = Cp866("пишутся в клетку");

// The order decides the layout: the status window puts the first half in its left column, the rest
// in its right. Adding an entry can move a key across, where the room for its meaning differs. An
// entry without a third text has an empty brief, and Brief() then gives the meaning.
const EditorKeyHelp kKeys[] = {
    {kShiftArrows, kShiftArrowsDo},
    {kIns, kInsDo, kInsBrief},
    {kCtrlArrows, kCtrlArrowsDo},
    {kDel, kDelDo},
    {kHomeEnd, kHomeEndDo},
    {kPages, kPagesDo},
    {kEnter, kEnterDo},
    {kUndo, kUndoDo},
    {kCopy, kCopyDo},
    {kPaste, kPasteDo},
    {kClear, kClearDo, kClearBrief},
    {kMove, kMoveDo},
    {kMirror, kMirrorDo, kMirrorBrief},
    {kTurn, kTurnDo, kTurnBrief},
    {kFind, kFindDo},
    {kEsc, kEscDo},
    {kStatus, kStatusDo, kStatusBrief},
    {kTyped, kTypedDo},
};

}  // namespace

// The span refers to a static table, so it stays valid for the whole run and callers need no copy.
std::span<const EditorKeyHelp> EditorKeyList() { return kKeys; }

}  // namespace setkohod
