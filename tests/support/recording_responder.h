#pragma once
// A responder that records how a call was settled, for tests of the dispatcher and the commands.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "shell/invoke.h"

namespace memoquill::test_support {

struct Answer {
  bool resolved = false;  // false: rejected
  std::string json;       // the success text, or the rejection value as JSON text
};

// Shared between the test and the responder that the call owns.
class AnswerRecord {
 public:
  void settle(Answer answer);
  // The first answer, waiting up to `timeout` for it.
  std::optional<Answer> wait(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  std::optional<Answer> answer() const;
  int answers() const;  // how many times the call was settled

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable settled_;
  std::optional<Answer> first_;
  int count_ = 0;
};

class RecordingResponder : public shell::Responder {
 public:
  explicit RecordingResponder(std::shared_ptr<AnswerRecord> record) : record_(std::move(record)) {}
  void resolve(std::string json_text) override { record_->settle({true, std::move(json_text)}); }
  void reject(std::string json_value) override { record_->settle({false, std::move(json_value)}); }

 private:
  std::shared_ptr<AnswerRecord> record_;
};

// A page call of `command` with `args_json`, answered into the record it returns.
struct RecordedCall {
  shell::Invoke invoke;
  std::shared_ptr<AnswerRecord> record;
};
RecordedCall make_call(std::string command, std::string args_json, std::shared_ptr<shell::AppHandle> app);

}  // namespace memoquill::test_support
