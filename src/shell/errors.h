#pragma once
// The shell's own error texts for calls that never reach a command.

#include <string>
#include <string_view>

namespace shell {

// A command name that no handler took.
std::string command_not_found_text(std::string_view command);

// An argument key that the call lacks, or whose value is not a JSON string.
std::string missing_argument_text(std::string_view command, std::string_view key);
std::string argument_not_string_text(std::string_view command, std::string_view key);

}  // namespace shell
