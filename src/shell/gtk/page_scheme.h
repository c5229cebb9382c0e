#pragma once
// Serves the page files from memory under app://localhost.

#include <webkit2/webkit2.h>

#include <memory>

#include "shell/page_files.h"

namespace shell::gtk {

// Registers the page scheme on the context, secure and CORS-enabled. The provider outlives the
// context's use of it: the caller keeps it alive for as long as the context serves pages.
void register_page_scheme(WebKitWebContext* context, std::shared_ptr<const PageFileProvider> pages);

}  // namespace shell::gtk
