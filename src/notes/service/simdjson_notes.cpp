#include "notes/service/simdjson_notes.h"

#include <array>
#include <string>

namespace memoquill::service {

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

constexpr std::array<std::string_view, 5> kFields = {"id", "book_name", "content", "created_at",
                                                     "processed_at"};

// A note's texts inside the tree; read first, so that a note that is not wanted is never copied.
struct NoteView {
  std::string_view id, book_name, content;
  std::optional<std::string_view> created_at, processed_at;

  Note copy() const {
    Note note{std::string(id), std::string(book_name), std::string(content), std::nullopt, std::nullopt};
    if (created_at) note.created_at = std::string(*created_at);
    if (processed_at) note.processed_at = std::string(*processed_at);
    return note;
  }
};

bool read_required(const std::optional<element>& value, std::string_view& out) {
  if (!value || value->type() != element_type::STRING) return false;
  out = value->get_string().value_unsafe();
  return true;
}

bool read_optional(const std::optional<element>& value, std::optional<std::string_view>& out) {
  if (!value || value->type() == element_type::NULL_VALUE) return true;
  if (value->type() != element_type::STRING) return false;
  out = value->get_string().value_unsafe();
  return true;
}

std::optional<NoteView> view_from_fields(const std::array<std::optional<element>, 5>& fields) {
  NoteView note;
  if (read_required(fields[0], note.id) && read_required(fields[1], note.book_name) &&
      read_required(fields[2], note.content) && read_optional(fields[3], note.created_at) &&
      read_optional(fields[4], note.processed_at))
    return note;
  return std::nullopt;
}

std::optional<NoteView> note_view(element value) {
  std::array<std::optional<element>, 5> fields;
  if (value.type() == element_type::OBJECT) {
    simdjson::dom::object object = value.get_object().value_unsafe();
    for (simdjson::dom::key_value_pair member : object)
      for (size_t i = 0; i < kFields.size(); ++i)
        if (member.key == kFields[i]) fields[i] = member.value;  // a later value replaces an earlier one
    return view_from_fields(fields);
  }
  if (value.type() == element_type::ARRAY) {
    simdjson::dom::array items = value.get_array().value_unsafe();
    if (items.size() != fields.size()) return std::nullopt;
    size_t i = 0;
    for (element item : items) fields[i++] = item;
    // In the array form a missing optional is impossible; null or text as for the object form.
    return view_from_fields(fields);
  }
  return std::nullopt;
}

}  // namespace

std::optional<Note> note_from_simdjson(element value) {
  std::optional<NoteView> view = note_view(value);
  if (!view) return std::nullopt;
  return view->copy();
}

std::vector<Note> notes_from_simdjson_array(simdjson::dom::array elements) {
  return notes_from_simdjson_array(elements, nullptr).notes;
}

ReadNotes notes_from_simdjson_array(simdjson::dom::array elements, const SkipNote& skip) {
  ReadNotes read;
  for (element item : elements) {
    std::optional<NoteView> view = note_view(item);
    if (!view) continue;
    ++read.received;
    if (skip && skip(view->id)) continue;
    if (read.notes.empty()) read.notes.reserve(elements.size() - (read.received - 1));
    read.notes.push_back(view->copy());
  }
  return read;
}

}  // namespace memoquill::service
