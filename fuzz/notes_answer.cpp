// The notes answer: the fast reader (simdjson, with its fall-backs when an answer does not parse)
// and the reference reader (nlohmann-json's value tree) give the same notes or the same error text,
// from the decoded text and from a body in UTF-8 whose bytes were not checked.
#include "notes/service/notes_answer.h"
#include "fuzz_check.h"
#include "http/body_text.h"
#include "http/encoding_labels.h"
#include "notes/service/reference_notes_answer.h"

namespace {

using memoquill::Result;
using memoquill::service::ReadNotes;

bool same(const Result<ReadNotes>& a, const Result<ReadNotes>& b) {
  if (a.ok() != b.ok()) return false;
  if (!a.ok()) return a.error() == b.error();
  return a->notes == b->notes && a->received == b->received;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  std::string bytes(fuzz::text_of(data, size));
  // Leaves out the notes whose id starts with "s", as a sync leaves out those already written.
  memoquill::service::SkipNote skip = [](std::string_view id) { return id.starts_with('s'); };
  std::string text = memoquill::http::decode_text(bytes, memoquill::http::utf8_encoding());

  Result<ReadNotes> reference = memoquill::service::read_notes_answer_reference(text, skip);
  Result<ReadNotes> fast = memoquill::service::read_notes_answer(text, skip);
  FUZZ_CHECK(same(fast, reference));
  // For valid UTF-8 the unchecked body is the decoded text itself, read above.
  if (text != bytes && !bytes.starts_with("\xEF\xBB\xBF")) {
    Result<ReadNotes> unchecked = memoquill::service::read_notes_answer(bytes, skip, /*unchecked_utf8=*/true);
    FUZZ_CHECK(same(unchecked, reference));
  }
  if (reference) {
    for (const auto& note : reference->notes) FUZZ_CHECK(!skip(note.id));
    FUZZ_CHECK(reference->notes.size() <= reference->received);
  }
  return 0;
}
