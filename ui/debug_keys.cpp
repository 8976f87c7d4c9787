/*
 * Builds one page of text on the first call and hands it to the help viewer at each call. The
 * fixed lines are UTF-8 and go through Utf8ToCp866 one by one, while the names and meanings from
 * EditorKeyList are appended without conversion. The finished page is a function-local static, so
 * later calls reuse it, and only the scroll position and the windows' state come from the caller.
 */
#include "ui/debug_keys.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "keys/cp866.h"
#include "ui/editor_keys.h"
#include "ui/help.h"

namespace setkohod {

namespace {

// One line for each key, as the user reads them: the editor's, a run's, the paused ones.
constexpr std::string_view kLines[] = {
    "Клавиши режима отладки (setkohod --debug)",
    "",
    "В редакторе",
    "  F9         запуск; точка останова или наблюдение ставят его на паузу",
    "  F7         запуск на паузе перед первым шагом",
    "  F4         запуск до ячейки под курсором",
    "  F2         точка останова в ячейке под курсором (ещё раз - снять)",
    "  F3         наблюдение за ячейкой: пауза сразу после каждой записи p в неё",
    "  Shift-F2   снять все точки останова и наблюдения",
    "  F6         открыть последний запуск за шаг до его конца",
    "  Tab        карта: сколько раз выполнялась каждая ячейка в последнем запуске",
    "  F1         эта страница",
    "  F8         меню",
    "",
    "Во время запуска",
    "  Пробел     пауза",
    "  Esc        остановить запуск",
    "  q w e r t  скорость: 0, 10, 300, 1000, 30000 мс на шаг",
    "",
    "На паузе",
    "  F7         один шаг вперёд",
    "  F6         один шаг назад",
    "  F5         назад к предыдущей точке останова или записи в наблюдаемую",
    "  F8         вперёд до самого дальнего шага, где запуск уже был",
    "  F10        назад к шагу сразу после последней записи p в ячейку курсора",
    "  Ctrl-G     к шагу с номером (назад или вперёд); +число, -число: от этого",
    "  Стрелки    курсор паузы; Home End PgUp PgDn: к краю поля",
    "  Tab        карта: сколько раз выполнялась каждая ячейка до этого шага",
    "  F2 F3      точка останова, наблюдение в ячейке курсора",
    "  Shift-F2   снять все точки останова и наблюдения",
    "  F4         запуск до ячейки курсора",
    "  Пробел     продолжить запуск",
    "  q w e r t  скорость",
    "  F1         эта страница",
    "  Esc        остановить запуск",
    "",
    "Когда & или ~ ждут ввода",
    "  F6         уйти с ввода на шаг назад",
    "  Пробел     уйти с ввода на паузу",
    "  Esc        остановить запуск",
    "  Функциональные клавиши и пробел не входят в ответ.",
    "",
    "Мышь (в терминале, что её сообщает)",
    "  в редакторе: щелчок - курсор в ячейку, протяжка - блок, щелчок по стрелке",
    "  набора под выводом - повернуть её; на паузе: щелчок - курсор паузы,",
    "  двойной щелчок - точка останова, правая кнопка или Ctrl и щелчок - до ячейки",
    "",
    "Панель внизу: указатель, шаги, стек, точки, наблюдения, последние p и g",
    "(x и y от 0, как их называет программа), ячейка курсора, вывод запуска.",
    "Esc - выход из этой страницы, стрелки вверх и вниз листают её.",
};
// These two are converted at compile time and need only view(); kLines stays UTF-8 until the page
// is built.
constexpr auto kTitle = Cp866("Клавиши отладки");
constexpr auto kEditing = Cp866("Правка в редакторе");

}  // namespace

void ShowDebugKeys(Console& con, int16_t& top, const WindowState& windows) {
  // The debugger's keys, then the editor's, each name in a column of its own.
  static const std::vector<std::string> lines = [] {
    // The vector starts with one empty string, so kLines[0] lands at index 1, not 0.
    std::vector<std::string> all(1);
    for (std::string_view line : kLines) all.push_back(Utf8ToCp866(line));
    all.emplace_back();
    all.push_back(std::string(kEditing.view()));
    for (const EditorKeyHelp& k : EditorKeyList()) {
      std::string line = "  " + std::string(k.name);
      // Pads to 17 bytes so that the meanings start in one column, and keeps at least one space
      // after a longer name: a line of 7 bytes grows to 17, one of 20 to 21. The count is in
      // bytes, so it lines up only where one byte is one column.
      line.resize(std::max<size_t>(line.size() + 1, 17), ' ');
      all.push_back(line + std::string(k.meaning));
    }
    return all;
  }();
  // top goes through to the viewer, and the caller's variable is what remembers the place between
  // visits.
  ShowPage(con, lines, top, windows, kTitle.view());
}

}  // namespace setkohod
