# Writes a C++ source that defines the page-side scripts from their JS files.
# -DOUTPUT=<file.cpp> -DPAGE_API=<page_api.js> -DDIALOG=<dialog_plugin.js>
function(as_literal file out)
  file(READ "${file}" text)
  if(text MATCHES "\\)js\"")
    message(FATAL_ERROR "${file} holds the raw-string delimiter")
  endif()
  set(${out} "R\"js(${text})js\"" PARENT_SCOPE)
endfunction()
as_literal("${PAGE_API}" page_api)
as_literal("${DIALOG}" dialog)
file(WRITE "${OUTPUT}.tmp" "// Generated from src/shell/scripts at build time.
#include \"shell/page_scripts.h\"

namespace shell {

namespace {
constexpr char kPageApi[] = ${page_api};
constexpr char kDialogPlugin[] = ${dialog};
}  // namespace

std::string_view page_api_script() { return {kPageApi, sizeof kPageApi - 1}; }
std::string_view dialog_plugin_script() { return {kDialogPlugin, sizeof kDialogPlugin - 1}; }

}  // namespace shell
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
