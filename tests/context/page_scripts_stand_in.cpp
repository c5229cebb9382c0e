// Stand-ins for the shell's page-side scripts, used only while the shell does not define them.
#include "shell/page_scripts.h"

namespace shell {

std::string_view page_api_script() { return "window.__QUILLSHELL__ = { core: {} };"; }
std::string_view dialog_plugin_script() {
  return "if (window.__QUILLSHELL__) window.__QUILLSHELL__.dialog = {};";
}

}  // namespace shell
