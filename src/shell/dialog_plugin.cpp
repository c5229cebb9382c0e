/*
 * Handles the dialog plugin's commands. "message" parses the page's JSON arguments into a
 * MessageDialogRequest, hands it to the host's dialogs and resolves the call later with the chosen
 * button's text. An argument error rejects the call at once. "open" and "save" are rejected as not
 * implemented, and handle returns false for any other command, leaving it unclaimed.
 */
#include "shell/dialog_plugin.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <span>
#include <string>
#include <utility>

#include "shell/errors.h"
#include "shell/json_text.h"

namespace shell {

namespace {

// Every argument error here belongs to the message command, so its texts always name this command.
constexpr std::string_view kMessageCommand = "plugin:dialog|message";

using Json = nlohmann::json;

// Reads an optional string argument; an error text when present with another type.
std::optional<std::string> optional_string(const Json& args, const char* key, std::string& error) {
  auto it = args.find(key);
  // A missing key and a JSON null both count as not given.
  if (it == args.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) {
    // The error goes into `error` while the result is still empty, so a caller must check `error`
    // and not just the optional.
    error = argument_not_string_text(kMessageCommand, key);
    return std::nullopt;
  }
  return it->get<std::string>();
}

// A span over name–value pairs, so that each fixed table below can be passed as the choices.
template <class T>
using Choices = std::span<const std::pair<std::string_view, T>>;
constexpr std::pair<std::string_view, MessageKind> kKinds[]{
    {"info", MessageKind::info}, {"warning", MessageKind::warning}, {"error", MessageKind::error}};
constexpr std::pair<std::string_view, MessageButtons> kButtons[]{
    {"Ok", MessageButtons::ok}, {"OkCancel", MessageButtons::ok_cancel}, {"YesNo", MessageButtons::yes_no}};

// Sets `out` to the choice named by `name` (kept when there is no name); false for an unknown name.
template <class T>
bool pick(const std::optional<std::string>& name, Choices<T> choices, T& out) {
  // With no name the default already in `out` stays.
  if (!name) return true;
  // The match is exact and case-sensitive: "Ok" matches, "ok" does not.
  for (auto [text, value] : choices)
    if (*name == text) {
      out = value;
      return true;
    }
  return false;
}

// The message request from the page's arguments, or the shell's argument error text.
memoquill::Result<MessageDialogRequest> parse_message(std::string_view args_json) {
  // With exceptions off, arguments that do not parse, or that are not an object, become an empty
  // object; "[]" therefore reports a missing message.
  Json args = Json::parse(args_json, nullptr, false);
  if (!args.is_object()) args = Json::object();
  MessageDialogRequest request;
  std::string error;
  auto message = optional_string(args, "message", error);
  if (!error.empty()) return memoquill::fail(error);
  if (!message) return memoquill::fail(missing_argument_text(kMessageCommand, "message"));
  request.message = std::move(*message);
  // Errors of title, kind and buttons gather in `error` and are checked together below; when
  // several are wrong, the text of the last one is reported.
  request.title = optional_string(args, "title", error).value_or("");
  auto kind = optional_string(args, "kind", error);
  auto buttons = optional_string(args, "buttons", error);
  if (!error.empty()) return memoquill::fail(error);
  // The template argument is given explicitly because deduction does not look through the
  // array-to-span conversion.
  if (!pick<MessageKind>(kind, kKinds, request.kind))
    return memoquill::fail(argument_invalid_text(kMessageCommand, "kind", "expected info, warning or error"));
  if (!pick<MessageButtons>(buttons, kButtons, request.buttons))
    return memoquill::fail(
        argument_invalid_text(kMessageCommand, "buttons", "expected Ok, OkCancel or YesNo"));
  return request;
}

class DialogPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "dialog"; }

  bool handle(std::string_view command, Invoke& call, PluginHost& host) override {
    if (command == "message") {
      auto request = parse_message(call.args_json);
      if (!request) {
        call.responder->reject(json_string(request.error()));
        return true;
      }
      // The responder moves into a shared_ptr so that the copyable callback can hold it; the call
      // no longer has it afterwards.
      std::shared_ptr<Responder> responder = std::move(call.responder);
      host.dialogs.show_message(std::move(*request),
                                [responder](std::string button) { responder->resolve(json_string(button)); });
      return true;
    }
    if (command == "open" || command == "save") {
      // The page opens files only through the back end's own commands.
      call.responder->reject(json_string(command_not_implemented_text(call.command)));
      return true;
    }
    // False lets the shell treat any other command as not handled by this plugin.
    return false;
  }
};

}  // namespace

std::unique_ptr<Plugin> make_dialog_plugin() { return std::make_unique<DialogPlugin>(); }

}  // namespace shell
