#pragma once
// The dialog plugin: message boxes for the page ("plugin:dialog|message") and, through the
// application handle, the folder dialog of the back end.

#include <memory>

#include "shell/plugin.h"

namespace shell {

std::unique_ptr<Plugin> make_dialog_plugin();

}  // namespace shell
