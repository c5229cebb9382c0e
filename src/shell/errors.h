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
// An argument whose value is none of those the command knows.
std::string argument_invalid_text(std::string_view command, std::string_view key, std::string_view detail);

// A call that the access policy refuses.
std::string command_not_allowed_text(std::string_view command);

// A plugin command that the policy allows but that this shell does not provide.
std::string command_not_implemented_text(std::string_view command);

// A call whose handler ended without answering it (a task that ended abnormally).
std::string command_unanswered_text(std::string_view command);

}  // namespace shell
