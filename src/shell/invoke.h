#pragma once
// One call of the page through the command bridge, as the shell hands it to the command handler.

#include <functional>
#include <memory>
#include <string>

#include "shell/app_handle.h"

namespace shell {

// Settles one call. The shell's implementation answers exactly once: a responder that is dropped
// unanswered rejects the call, so a task that ends abnormally never leaves the page waiting.
class Responder {
 public:
  virtual ~Responder() = default;
  // Success with a JSON text.
  virtual void resolve(std::string json_text) = 0;
  // Rejection with a JSON value, given as its JSON text.
  virtual void reject(std::string json_value) = 0;
};

struct Invoke {
  std::string command;
  std::string args_json;  // the arguments as the page sent them, as a rule a JSON object
  std::shared_ptr<AppHandle> app;
  std::unique_ptr<Responder> responder;
};

// Answers true when it took the call (and so settles it, now or later); false leaves the call
// untouched and the shell rejects it with its not-found text.
using CommandHandler = std::function<bool(Invoke&)>;

}  // namespace shell
