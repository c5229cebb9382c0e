#pragma once
// The local origin under which the shell serves the page files from memory.

#include <string>
#include <string_view>

#include "shell/access.h"

namespace shell {

inline constexpr std::string_view kPageScheme = "app";
inline constexpr std::string_view kPageOrigin = "app://localhost";

// The address of a page file, e.g. "index.html" -> "app://localhost/index.html".
std::string page_url(std::string_view path);

// True only for URIs of the local origin itself: no other host, port or user part.
bool is_local_uri(std::string_view uri);

CallOrigin origin_of(std::string_view page_uri);

}  // namespace shell
