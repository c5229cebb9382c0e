#include "notes/service/sync_notes.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "notes/file_lock.h"
#include "notes/note_files.h"
#include "notes/pending_notes.h"
#include "notes/service/page_texts.h"
#include "notes/settings.h"
#include "notes/synced_ids.h"
#include "notes/text_file.h"
#include "notes/unicode_text.h"
#include "notes/unique_fd.h"

namespace memoquill::service {

namespace {

// Lets one sync at a time go from reading the ids to recording them, so that overlapping syncs
// never append the same note twice nor drop each other's ids: the syncs of this process take turns
// here, and the one whose turn it is then waits for the lock of the configuration folder, which
// serialises it with the syncs of every other process on that folder (a second window). A turn is
// taken and given back on one thread, within one function (write_new_notes), as std::mutex requires.
class SyncGate {
 public:
  class [[nodiscard]] Turn {
   public:
    explicit Turn(SyncGate& gate) : held_(gate.mutex_) {}

   private:
    std::lock_guard<std::mutex> held_;
  };

 private:
  std::mutex mutex_;
};

SyncGate sync_gate;

// Holds the lock of the application configuration folder while it lives. The folder itself is
// locked, so no lock file is left in it, and a killed process lets go with its descriptors. Where
// the file system keeps no such lock (NFS keeps none on a folder), syncs of two processes go on
// side by side as before.
Result<UniqueFd> lock_config_folder(const shell::AppHandle& app) {
  auto folder = app_config_folder(app);
  if (!folder) return std::move(folder).take_error();
  UniqueFd fd(::open(folder->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return fail("读取已同步ID文件失败: " + system_error_text(errno));
  if (auto locked = lock_exclusively(fd.get(), /*wait=*/true); !locked)
    return fail("读取已同步ID文件失败: " + locked.error());
  return fd;
}

// Names the notes already recorded, so that the reader drops them before any copy is made. One key
// buffer for every lookup: a long id then costs no allocation.
SkipNote recorded_in(const SyncedIds& synced) {
  return
      [&synced, key = std::string()](std::string_view id) mutable { return synced.contains(key.assign(id)); };
}

// The rest of a sync once the answer is in, on the worker thread that got it: reads the answer
// against the ids as they stand now (an earlier sync may have added some), appends the new notes
// and records their ids, also those of the files written before one that failed.
Result<std::vector<Note>> write_new_notes(const shell::AppHandle& app, const std::string& notes_dir,
                                          NotesBody body) {
  SyncGate::Turn turn(sync_gate);
  Result<UniqueFd> folder_lock = lock_config_folder(app);
  Result<SyncedIds> synced =
      folder_lock ? load_synced_ids(app) : Result<SyncedIds>(fail(folder_lock.error()));
  Result<ReadNotes> read = read_notes_body(std::move(body), synced ? recorded_in(*synced) : nullptr);
  if (!read) return std::move(read).take_error();
  if (!synced) return std::move(synced).take_error();

  Result<std::vector<BlockPlace>> settled = settle_cut_short_sync(app, notes_dir, read->notes, *synced);
  if (!settled) return std::move(settled).take_error();
  // Notes that stand written, whose ids wait for other notes of theirs.
  std::vector<BlockPlace> waiting = std::move(settled).value();

  // An id counts as written only once every note of the answer that carries it stands written.
  std::unordered_map<std::string, std::size_t> unwritten;
  for (const Note& note : read->notes) ++unwritten[note.id];

  // Noted before the first file is written, so that a sync cut short from here on is finished by
  // the next one. Without the record (the folder cannot take it: a full disk) no note is written,
  // since their ids could not be recorded either, and each would be appended again at every poll.
  bool pending = false;
  auto note_places = [&](const std::vector<BlockPlace>& places) {
    Result<void> noted = record_pending_blocks(app, places, waiting);
    pending = noted.ok();
    return noted;
  };
  SavedNotes saved = save_notes_to_local(std::move(read->notes), notes_dir, *synced,
                                         {.received = read->received, .before_writing = note_places});
  for (const std::string& id : saved.ids) {
    if (auto left = unwritten.find(id); left != unwritten.end() && --left->second == 0) unwritten.erase(left);
  }
  std::vector<std::string> to_record;
  std::vector<BlockPlace> still_waiting;
  auto settle = [&](const BlockPlace& place) {
    if (unwritten.contains(place.id)) {
      still_waiting.push_back(place);
    } else {
      to_record.push_back(place.id);
    }
  };
  std::for_each(waiting.begin(), waiting.end(), settle);
  std::for_each(saved.places.begin(), saved.places.end(), settle);
  if (!to_record.empty()) {
    for (std::string& id : to_record) synced->insert(std::move(id));
    Result<void> recorded = save_synced_ids(app, *synced);
    // The record stays, and the next sync records what stands written.
    if (!recorded) return saved.failure ? fail(std::move(*saved.failure)) : std::move(recorded).take_error();
  }
  if (!still_waiting.empty()) {
    (void)record_pending_blocks(app, {}, still_waiting);
  } else if (pending || !waiting.empty()) {
    forget_pending_blocks(app);
  }
  if (saved.failure) return fail(std::move(*saved.failure));
  return std::move(saved.notes);
}

}  // namespace

void sync_notes(std::shared_ptr<shell::AppHandle> app, const Endpoint& endpoint,
                std::function<void(Result<std::vector<Note>>)> done) {
  Result<std::optional<AppConfig>> loaded = load_config(*app);
  if (!loaded) return done(std::move(loaded).take_error());
  if (!*loaded || !(*loaded)->pairing_code) return done(fail("未绑定设备"));
  const AppConfig& settings = **loaded;
  if (!settings.notes_dir || is_blank(*settings.notes_dir))
    return done(fail(std::string(kNoNotesFolderText)));

  // Loaded before the request, so that its failure is what the call reports, even offline.
  if (Result<SyncedIds> synced = load_synced_ids(*app); !synced) return done(std::move(synced).take_error());

  fetch_notes_body(endpoint, *settings.pairing_code, resume_in_task(app),
                   [app, notes_dir = *settings.notes_dir, done](Result<NotesBody> body) {
                     if (!body) return done(std::move(body).take_error());
                     done(write_new_notes(*app, notes_dir, std::move(body).value()));
                   });
}

}  // namespace memoquill::service
