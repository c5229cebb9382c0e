#pragma once
// The reader of the notes answer's `data` elements over simdjson's DOM, beside the nlohmann-json
// reader of the records (notes/records.h), with the same rules: an object (the last of repeated
// keys wins) or a five-element array; id, book_name and content texts; created_at and
// processed_at absent, null or text. Refused elements are dropped silently.

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include <simdjson.h>

#include "notes/records.h"

namespace memoquill::service {

std::optional<Note> note_from_simdjson(simdjson::dom::element value);

std::vector<Note> notes_from_simdjson_array(simdjson::dom::array elements);

// Tells, by its id, a note that the caller would drop at once (one already written).
using SkipNote = std::function<bool(std::string_view id)>;

// The notes of the elements, in their order, without the ones `skip` names; `received` counts
// every element that reads as a note, skipped ones included. Skipped notes are never copied.
struct ReadNotes {
  std::vector<Note> notes;
  std::size_t received = 0;
};
ReadNotes notes_from_simdjson_array(simdjson::dom::array elements, const SkipNote& skip);

}  // namespace memoquill::service
