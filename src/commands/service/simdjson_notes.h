#pragma once
// The reader of the notes answer's `data` elements over simdjson's DOM, beside the nlohmann-json
// reader of the records (commands/records.h), with the same rules: an object (the last of repeated
// keys wins) or a five-element array; id, book_name and content texts; created_at and
// processed_at absent, null or text. Refused elements are dropped silently.

#include <optional>
#include <vector>

#include <simdjson.h>

#include "commands/records.h"

namespace memoquill::service {

std::optional<Note> note_from_simdjson(simdjson::dom::element value);

std::vector<Note> notes_from_simdjson_array(simdjson::dom::array elements);

}  // namespace memoquill::service
