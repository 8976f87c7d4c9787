/*
 * Makes debugging mode's parts on first use; the destructor stands here, where DebugMode is
 * complete for unique_ptr to delete.
 */
#include "ui/app.h"

#include "ui/debug_mode.h"

namespace setkohod {

App::App(Console& c) : con(c) {}
App::~App() = default;

DebugMode& App::Debugging() {
  if (!debug) debug = std::make_unique<DebugMode>(m);
  return *debug;
}

const uint8_t* ShownBreakpoints(App& app) {
  if (!app.Debug) return nullptr;
  return app.Debugging().Colours.Data();
}

}  // namespace setkohod
