// synced_notes.txt: every id read is a non-blank line trimmed of White_Space, and the set written
// again reads back the same. Any set of UTF-8 ids (the input cut at each 0x1F byte) comes back
// whole from synced_notes.txt and its side file together.
#include <nlohmann/json.hpp>

#include "fuzz_check.h"
#include "notes/synced_ids.h"
#include "notes/unicode_text.h"

namespace {

bool is_utf8(const std::string& text) {
  try {
    (void)nlohmann::json(text).dump();
    return true;
  } catch (const nlohmann::json::type_error&) {
    return false;
  }
}

void check_any_ids_come_back(std::string_view text) {
  memoquill::SyncedIds ids;
  for (;;) {
    std::size_t end = text.find('\x1f');
    if (std::string id(text.substr(0, end)); is_utf8(id)) ids.insert(std::move(id));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  memoquill::SyncedIds read;
  memoquill::collect_synced_ids(memoquill::join_synced_ids(ids), read);
  if (std::string extra = memoquill::join_extra_synced_ids(ids); !extra.empty())
    FUZZ_CHECK(memoquill::collect_extra_synced_ids(extra, read).ok());
  FUZZ_CHECK(read == ids);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  memoquill::SyncedIds ids;
  memoquill::collect_synced_ids(fuzz::text_of(data, size), ids);
  for (const std::string& id : ids) {
    FUZZ_CHECK(!id.empty());
    FUZZ_CHECK(id.find('\n') == std::string::npos);
    FUZZ_CHECK(memoquill::trim_white_space(id) == id);
  }
  memoquill::SyncedIds again;
  memoquill::collect_synced_ids(memoquill::join_synced_ids(ids), again);
  FUZZ_CHECK(again == ids);
  check_any_ids_come_back(fuzz::text_of(data, size));
  return 0;
}
