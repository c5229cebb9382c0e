#pragma once
// The pairing command: checks the pairing code, sends it to the notes service and stores it when
// the service accepts it.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "notes/service/service_requests.h"
#include "shell/app_handle.h"

namespace memoquill::service {

// White_Space removed at both ends, then Unicode's full default upper-casing with the root locale
// (never the process's: ß becomes SS, i never İ).
std::string normalize_pairing_code(std::string_view code);

// `done` gets the service's whole answer (an acceptance stores the code), or the error text.
void bind_device(std::shared_ptr<shell::AppHandle> app, const Endpoint& endpoint,
                 const std::string& pairing_code, std::function<void(Result<nlohmann::json>)> done);

}  // namespace memoquill::service
