#pragma once
#include "ui/app.h"

namespace setkohod {

void SaveDialog(App& app);
void LoadDialog(App& app);

}  // namespace setkohod
