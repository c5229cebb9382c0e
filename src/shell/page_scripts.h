#pragma once
// The page-side global scripts of the shell, injected at document start before the page's own script.

#include <string_view>

namespace shell {

// Defines the shell's global object with its command bridge `invoke(cmd, args)`.
std::string_view page_api_script();

// Attaches the dialog plugin's functions (message, ask, confirm, open, save) to the global object.
std::string_view dialog_plugin_script();

}  // namespace shell
