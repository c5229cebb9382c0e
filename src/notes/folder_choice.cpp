/*
 * Asks the desktop shell for a notes folder and stores the choice in the config. The stored
 * pairing code is kept. `select_notes_dir` hands `app.pick_folder` a callback that owns the only
 * sending end of a Channel, then blocks on the receiving end until that callback delivers the
 * picked folder or is dropped. The dialog starts in the documents folder, else home, else "/".
 * Paths become UTF-8 text through `path_text_lossy`, which replaces each ill-formed byte sequence
 * with U+FFFD.
 */
#include "notes/folder_choice.h"

#include <glib.h>
#include <unicode/utf8.h>

#include <memory>

#include "notes/settings.h"

namespace memoquill {

namespace {

constexpr const char* kDialogTitle = "选择笔记保存目录";

PickedFolder known_folder(const char* path) {
  // A null or empty path from GLib counts as no folder.
  if (!path || !*path) return std::nullopt;
  return std::filesystem::path(path);
}

}  // namespace

std::filesystem::path choose_start_folder(const PickedFolder& documents, const PickedFolder& home) {
  if (documents) return *documents;
  if (home) return *home;
  return "/";
}

std::filesystem::path notes_dir_start_folder() {
  PickedFolder documents = known_folder(g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS));
  PickedFolder home = known_folder(g_get_home_dir());
  // The folder is handed over as text, as the dialog shows it.
  return path_text_lossy(choose_start_folder(documents, home));
}

std::string path_text_lossy(const std::filesystem::path& path) {
  const std::string& bytes = path.native();
  std::string text;
  text.reserve(bytes.size());
  const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
  auto length = static_cast<int32_t>(bytes.size());
  for (int32_t i = 0; i < length;) {
    int32_t start = i;
    UChar32 c;
    // U8_NEXT moves `i` past one sequence and sets `c` negative when it is ill-formed. "a\xFFb"
    // becomes "a", U+FFFD, "b".
    U8_NEXT(s, i, length, c);
    if (c < 0) {
      text += "\xEF\xBF\xBD";  // one U+FFFD for each maximal ill-formed subsequence
    } else {
      text.append(bytes, start, i - start);
    }
  }
  return text;
}

void deliver_picked_folder(Channel<PickedFolder>::Sender sender, PickedFolder picked) {
  sender.send(std::move(picked));  // a receiver that is gone needs no answer
}

Result<std::optional<std::string>> select_notes_dir(shell::AppHandle& app) {
  auto [sender, receiver] = Channel<PickedFolder>::open();
  shell::FolderDialogRequest request{kDialogTitle, notes_dir_start_folder()};
  // The callback must be copyable; the one sending end lives in it and closes when it goes.
  auto held = std::make_shared<Channel<PickedFolder>::Sender>(std::move(sender));
  app.pick_folder(std::move(request), [held](PickedFolder picked) {
    deliver_picked_folder(std::move(*held), std::move(picked));
  });
  // Leaves the callback as the only owner. If the callback is destroyed without being called, the
  // sender closes and `receive` fails instead of waiting for ever.
  held.reset();

  auto answer = receiver.receive();
  if (!answer) return fail("获取目录失败: " + answer.error());
  // An empty pick returns nothing and leaves the config untouched.
  if (!*answer) return std::optional<std::string>();

  std::string folder = path_text_lossy(**answer);
  auto stored = read_config(app);
  if (!stored) return std::move(stored).take_error();
  // With no stored config the pairing code is none. Otherwise the stored code is kept and only the
  // folder changes.
  AppConfig settings{*stored ? (*stored)->pairing_code : std::nullopt, folder};
  if (auto written = write_config(app, settings); !written) return std::move(written).take_error();
  return std::optional<std::string>(std::move(folder));
}

}  // namespace memoquill
