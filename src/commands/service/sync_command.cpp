#include "commands/service/sync_command.h"

#include <mutex>
#include <optional>
#include <string_view>

#include "commands/note_files.h"
#include "commands/settings.h"
#include "commands/synced_ids.h"
#include "commands/unicode_text.h"

namespace memoquill::service {

namespace {

// Serialises the section from the filter to the saving of the ids across overlapping syncs.
std::mutex save_section;

// One sync's turn in that section. It begins just before the answer is parsed, with the ids loaded
// anew (an earlier sync may have added some): they cannot change until the save ends, so the
// notes they name are dropped while the answer is read, before any copy of them is made.
struct SaveTurn {
  std::unique_lock<std::mutex> section;
  std::optional<Result<SyncedIds>> synced;

  SkipNote begin(const shell::AppHandle& app) {
    section = std::unique_lock(save_section);
    synced = load_synced_ids(app);
    if (!*synced) return nullptr;  // its failure is reported once the answer has been read
    const SyncedIds* ids = &synced->value();
    // One key buffer for every lookup: a long id then costs no allocation.
    return [ids, key = std::string()](std::string_view id) mutable { return ids->contains(key.assign(id)); };
  }
};

// Appends the new notes and records the ids of every file written, also when a later file fails.
Result<std::vector<Note>> save_new_notes(const shell::AppHandle& app, ReadNotes read,
                                         const std::string& notes_dir, SaveTurn& turn) {
  if (!turn.synced) turn.begin(app);
  Result<SyncedIds>& synced = *turn.synced;
  if (!synced) return std::move(synced).take_error();
  SavedNotes written;
  Result<void> saved =
      save_notes_to_local_into(std::move(read.notes), read.received, notes_dir, *synced, written);
  if (!written.ids.empty()) {
    for (std::string& id : written.ids) synced->insert(std::move(id));
    Result<void> recorded = save_synced_ids(app, *synced);
    if (saved && !recorded) return std::move(recorded).take_error();
  }
  if (!saved) return std::move(saved).take_error();
  return std::move(written.notes);
}

}  // namespace

void sync_notes(std::shared_ptr<shell::AppHandle> app, const Endpoint& endpoint,
                std::function<void(Result<std::vector<Note>>)> done) {
  Result<std::optional<AppConfig>> loaded = load_config(*app);
  if (!loaded) return done(std::move(loaded).take_error());
  if (!*loaded || !(*loaded)->pairing_code) return done(fail("未绑定设备"));
  const AppConfig& settings = **loaded;
  if (!settings.notes_dir || is_blank(*settings.notes_dir)) return done(fail("请先设置笔记保存目录"));

  // Loaded before the request, so that its failure is what the call reports, even offline.
  if (Result<SyncedIds> synced = load_synced_ids(*app); !synced) return done(std::move(synced).take_error());

  std::string notes_dir = *settings.notes_dir;
  auto turn = std::make_shared<SaveTurn>();
  fetch_notes_impl(
      endpoint, *settings.pairing_code, resume_in_task(app), [app, turn] { return turn->begin(*app); },
      [app, turn, notes_dir, done](Result<ReadNotes> fetched) {
        Result<std::vector<Note>> result =
            fetched ? save_new_notes(*app, std::move(fetched).value(), notes_dir, *turn)
                    : Result<std::vector<Note>>(std::move(fetched).take_error());
        if (turn->section.owns_lock()) turn->section.unlock();
        turn->synced.reset();
        done(std::move(result));
      });
}

}  // namespace memoquill::service
