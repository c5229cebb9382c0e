#include "notes/service/simdjson_notes.h"

#include <array>
#include <string>

namespace memoquill::service {

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

constexpr std::array<std::string_view, 5> kFields = {"id", "book_name", "content", "created_at",
                                                     "processed_at"};

std::string text_of(element value) { return std::string(value.get_string().value_unsafe()); }

// A note inside the tree, its fields checked by their kind only. A text's bytes sit in the tree's
// string buffer, far from its kind; reading them costs a cache miss each, so only the id is read
// before the note is kept, and a note that is not wanted costs one.
struct NoteView {
  std::string_view id;
  element book_name, content;
  std::optional<element> created_at, processed_at;  // empty: absent or null

  Note copy() const {
    Note note{std::string(id), text_of(book_name), text_of(content), std::nullopt, std::nullopt};
    if (created_at) note.created_at = text_of(*created_at);
    if (processed_at) note.processed_at = text_of(*processed_at);
    return note;
  }
};

bool is_text(const std::optional<element>& value) { return value && value->type() == element_type::STRING; }

bool read_optional(const std::optional<element>& value, std::optional<element>& out) {
  if (!value || value->type() == element_type::NULL_VALUE) return true;
  if (value->type() != element_type::STRING) return false;
  out = *value;
  return true;
}

std::optional<NoteView> view_from_fields(const std::array<std::optional<element>, 5>& fields) {
  if (!is_text(fields[0]) || !is_text(fields[1]) || !is_text(fields[2])) return std::nullopt;
  NoteView note{fields[0]->get_string().value_unsafe(), *fields[1], *fields[2], std::nullopt, std::nullopt};
  if (read_optional(fields[3], note.created_at) && read_optional(fields[4], note.processed_at)) return note;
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

std::optional<Note> note_from_json_value(element value) {
  std::optional<NoteView> view = note_view(value);
  if (!view) return std::nullopt;
  return view->copy();
}

std::vector<Note> notes_from_data_array(simdjson::dom::array elements) {
  return notes_from_data_array(elements, nullptr).notes;
}

ReadNotes notes_from_data_array(simdjson::dom::array elements, const SkipNote& skip) {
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
