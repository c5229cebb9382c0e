/*
 * Reads one note from a simdjson element in either of two forms, an object with named members or a
 * five-element array in field order. Both forms first fill five slots in the order of kFields,
 * then note_from_fields checks the slots in that order and builds the Note, failing on the first
 * slot that does not fit. notes_from_simdjson_array keeps only the elements that give a note.
 */
#include "commands/service/simdjson_notes.h"

#include <array>
#include <string_view>

namespace memoquill::service {

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

// The slot order is also the position order of the array form.
constexpr std::array<std::string_view, 5> kFields = {"id", "book_name", "content", "created_at",
                                                     "processed_at"};

// A missing slot or any type but string refuses the note.
bool read_required(const std::optional<element>& value, std::string& out) {
  if (!value || value->type() != element_type::STRING) return false;
  out = std::string(value->get_string().value_unsafe());
  return true;
}

bool read_optional(const std::optional<element>& value, std::optional<std::string>& out) {
  // A missing or null value leaves the field unset and still accepts the note; a number, array or
  // object refuses it.
  if (!value || value->type() == element_type::NULL_VALUE) return true;
  if (value->type() != element_type::STRING) return false;
  out = std::string(value->get_string().value_unsafe());
  return true;
}

std::optional<Note> note_from_fields(const std::array<std::optional<element>, 5>& fields) {
  Note note;
  // The checks stop at the first refused field, so later fields are not copied for a refused note.
  if (read_required(fields[0], note.id) && read_required(fields[1], note.book_name) &&
      read_required(fields[2], note.content) && read_optional(fields[3], note.created_at) &&
      read_optional(fields[4], note.processed_at))
    return note;
  return std::nullopt;
}

}  // namespace

std::optional<Note> note_from_simdjson(element value) {
  std::array<std::optional<element>, 5> fields;
  if (value.type() == element_type::OBJECT) {
    simdjson::dom::object object = value.get_object().value_unsafe();
    // Each member is compared with all five names; members with other keys are ignored.
    for (simdjson::dom::key_value_pair member : object)
      for (size_t i = 0; i < kFields.size(); ++i)
        if (member.key == kFields[i]) fields[i] = member.value;  // a later value replaces an earlier one
    return note_from_fields(fields);
  }
  if (value.type() == element_type::ARRAY) {
    simdjson::dom::array items = value.get_array().value_unsafe();
    // An array of any other length is refused outright.
    if (items.size() != fields.size()) return std::nullopt;
    size_t i = 0;
    for (element item : items) fields[i++] = item;
    // In the array form a missing optional is impossible; null or text as for the object form.
    return note_from_fields(fields);
  }
  // Elements other than objects and arrays give no note.
  return std::nullopt;
}

std::vector<Note> notes_from_simdjson_array(simdjson::dom::array elements) {
  std::vector<Note> notes;
  for (element item : elements) {
    if (std::optional<Note> note = note_from_simdjson(item)) {
      // Reserved only when the first note is accepted, to the element count as an upper bound, so
      // an answer with no valid note allocates nothing.
      if (notes.empty()) notes.reserve(elements.size());
      notes.push_back(std::move(*note));
    }
  }
  return notes;
}

}  // namespace memoquill::service
