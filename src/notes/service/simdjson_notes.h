#pragma once
// The notes of the answer's `data` array, read over simdjson's tree: an object (the last of repeated
// keys wins, other keys are ignored) or a five-element array in field order; id, book_name and
// content texts; created_at and processed_at absent, null or text. Refused elements are dropped
// silently.

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include <simdjson.h>

#include "notes/records.h"

namespace memoquill::service {

// The note of one element, or nothing.
std::optional<Note> note_from_json_value(simdjson::dom::element value);

std::vector<Note> notes_from_data_array(simdjson::dom::array elements);

// Tells, by its id, a note that the caller would drop at once (one already written).
using SkipNote = std::function<bool(std::string_view id)>;

// The notes of the elements, in their order, without the ones `skip` names; `received` counts
// every element that reads as a note, skipped ones included. Skipped notes are never copied.
struct ReadNotes {
  std::vector<Note> notes;
  std::size_t received = 0;
};
ReadNotes notes_from_data_array(simdjson::dom::array elements, const SkipNote& skip);

}  // namespace memoquill::service
