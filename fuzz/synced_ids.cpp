// synced_notes.txt: every id read is a non-blank line trimmed of White_Space, and the set written
// again reads back the same.
#include "notes/synced_ids.h"
#include "fuzz_check.h"
#include "notes/unicode_text.h"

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
  return 0;
}
