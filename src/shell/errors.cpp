/*
 * Builds the shell's error texts from fixed fragments and the given command name, argument key or
 * detail, each joined in order by concat into one std::string. The texts are returned as plain
 * text, not JSON.
 */
#include "shell/errors.h"

namespace shell {

namespace {
std::string concat(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (auto part : parts) text += part;
  return text;
}
}  // namespace

std::string command_not_found_text(std::string_view command) {
  return concat({"command ", command, " not found"});
}

// For command "greet" and key "name" this gives "invalid args `name` for command `greet`: command
// greet missing required key name".
std::string missing_argument_text(std::string_view command, std::string_view key) {
  return concat({"invalid args `", key, "` for command `", command, "`: command ", command,
                 " missing required key ", key});
}

std::string argument_not_string_text(std::string_view command, std::string_view key) {
  return concat({"invalid args `", key, "` for command `", command, "`: invalid type, expected a string"});
}

std::string argument_invalid_text(std::string_view command, std::string_view key, std::string_view detail) {
  return concat({"invalid args `", key, "` for command `", command, "`: ", detail});
}

std::string command_not_allowed_text(std::string_view command) {
  return concat({"command ", command, " not allowed by the access policy"});
}

std::string command_not_implemented_text(std::string_view command) {
  return concat({"command ", command, " is not implemented by this shell"});
}

std::string command_unanswered_text(std::string_view command) {
  return concat({"command ", command, " ended without an answer"});
}

}  // namespace shell
