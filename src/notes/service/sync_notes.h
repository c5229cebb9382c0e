#pragma once
// The sync command: asks the notes service for the account's notes, appends the new ones to
// their books' files in the notes folder and records their ids.

#include <functional>
#include <memory>
#include <vector>

#include "base/result.h"
#include "notes/records.h"
#include "notes/service/service_requests.h"
#include "shell/app_handle.h"

namespace memoquill::service {

// Runs on a task of the runtime up to the request, then goes on in a task of its own once the
// answer is there; `done` gets the notes written by this call, or the error text. Calls that
// overlap send their requests side by side, but read the answers, write the note files and record
// the ids one at a time, each reading the id set again first, so no note is appended twice and no
// recorded id is lost; this holds for the calls of every process on one configuration folder.
// Where each new block goes is noted before the first file is written, so that the next call
// finishes a call cut short (a kill, a crash) without appending its notes again; a call that cannot
// note it writes no file.
void sync_notes(std::shared_ptr<shell::AppHandle> app, const Endpoint& endpoint,
                std::function<void(Result<std::vector<Note>>)> done);

}  // namespace memoquill::service
