/*
 * The responder a call owns settles a shared AnswerRecord, which keeps the first answer and counts
 * every settling; tests read or wait on it under its mutex.
 */
#include "support/recording_responder.h"

namespace memoquill::test_support {

void AnswerRecord::settle(Answer answer) {
  {
    std::lock_guard lock(mutex_);
    // Later settlings only raise the count, so answers() above 1 shows a call settled twice.
    if (++count_ == 1) first_ = std::move(answer);
  }
  settled_.notify_all();
}

std::optional<Answer> AnswerRecord::wait(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  settled_.wait_for(lock, timeout, [&] { return count_ > 0; });
  // Empty when the timeout passed with no answer.
  return first_;
}

std::optional<Answer> AnswerRecord::answer() const {
  std::lock_guard lock(mutex_);
  return first_;
}

int AnswerRecord::answers() const {
  std::lock_guard lock(mutex_);
  return count_;
}

RecordedCall make_call(std::string command, std::string args_json, std::shared_ptr<shell::AppHandle> app) {
  auto record = std::make_shared<AnswerRecord>();
  shell::Invoke invoke{std::move(command), std::move(args_json), std::move(app),
                       std::make_unique<RecordingResponder>(record)};
  return {std::move(invoke), record};
}

}  // namespace memoquill::test_support
