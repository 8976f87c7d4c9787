#include "ui/app.h"

#include "debugger/session.h"
#include "edit/edit_session.h"
#include "ui/display.h"

namespace setkohod {

App::App(Console& c) : con(c) {}
App::~App() = default;

DebugSession& App::DebugState() {
  if (!Session) Session = std::make_unique<DebugSession>(m);
  return *Session;
}

EditSession& App::EditState() {
  if (!Edits) Edits = std::make_unique<EditSession>();
  return *Edits;
}

bool App::IsBreakpoint(int cell) const { return Session && Session->IsBreakpoint(static_cast<uint32_t>(cell)); }

const uint8_t* ShownBreakpoints(App& app) {
  if (!app.Debug) return nullptr;
  app.DebugState();
  return app.CellColors.data();
}

void ShowMarks(App& app) {
  const uint8_t* marks = app.DebugState().Marks();
  for (int i = 0; i < kFieldCells; ++i)
    app.CellColors[i] = marks[i] & DebugSession::kBreakpoint ? kBreakpointBackground
                        : marks[i] & DebugSession::kWatch    ? kWatchBackground
                                                             : 0;
}

}  // namespace setkohod
