#include "ui/app.h"

#include "debugger/session.h"
#include "edit/edit_session.h"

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

const uint8_t* ShownBreakpoints(App& app) { return app.Debug ? app.DebugState().BreakpointCells() : nullptr; }

}  // namespace setkohod
