// The strict reader of config.json, driven by the JSON library's event (SAX) interface so that a
// repeated field can be refused, which a value tree would hide.

#include <algorithm>
#include <cctype>
#include <iterator>

#include "notes/json_errors.h"
#include "notes/records.h"

namespace memoquill {

namespace {

using json = nlohmann::json;

// Walks the text and remembers how far the reader has got, so that errors found between the
// reader's events can still name a line and column.
class TrackedIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  // Each copy of the iterator writes to the same `reached` cell, so the postfix copy and the
  // library's internal copies all report the furthest position read.
  TrackedIterator(const char* at, const char** reached) : at_(at), reached_(reached) {}
  reference operator*() const { return *at_; }
  // Stores the position after advancing, so `*reached_` always points one past the last character
  // the library has consumed.
  TrackedIterator& operator++() {
    *reached_ = ++at_;
    return *this;
  }
  TrackedIterator operator++(int) {
    auto before = *this;
    ++*this;
    return before;
  }
  // Compares positions only, so the iterator equals `last` once it has walked to the end of the
  // text.
  bool operator==(const TrackedIterator& other) const { return at_ == other.at_; }

 private:
  const char* at_;
  const char** reached_;
};

enum class Kind { null, boolean, number, string, sequence, map };

const char* kind_name(Kind kind) {
  switch (kind) {
    case Kind::null:
      return "null";
    case Kind::boolean:
      return "boolean";
    case Kind::number:
      return "number";
    case Kind::string:
      return "string";
    case Kind::sequence:
      return "sequence";
    case Kind::map:
      return "map";
  }
  return "value";
}

// Accepts either an object with the two fields or a two-element array in field order. Every event
// returns false to stop the parse, after `refuse` or `parse_error` has put the message in
// `error_`.
class AppConfigReader {
 public:
  AppConfigReader(std::string_view text, const char** reached) : text_(text), reached_(reached) {}

  // The reader's events.
  bool null() { return value(Kind::null, nullptr); }
  bool boolean(bool) { return value(Kind::boolean, nullptr); }
  bool number_integer(json::number_integer_t) { return number(); }
  bool number_unsigned(json::number_unsigned_t) { return number(); }
  bool number_float(json::number_float_t, const json::string_t&) { return number(); }
  bool string(json::string_t& text) { return value(Kind::string, &text); }
  bool binary(json::binary_t&) { return value(Kind::string, nullptr); }
  bool start_object(std::size_t) { return value(Kind::map, nullptr); }
  bool start_array(std::size_t) { return value(Kind::sequence, nullptr); }
  bool end_object() { return end(); }
  bool end_array() { return end(); }
  // Keys inside a skipped value are ignored. A known key seen a second time is refused at that
  // key: {"notes_dir":"a","notes_dir":"b"} fails on the second one. Any other key clears
  // `target_`, so its whole value is skipped.
  bool key(json::string_t& name) {
    if (skipped_depth_ > 0) return true;
    if (name == "pairing_code" || name == "notes_dir") {
      bool pairing = name == "pairing_code";
      bool& seen = pairing ? seen_pairing_code_ : seen_notes_dir_;
      if (seen) return refuse("duplicate field `" + name + "`");
      seen = true;
      target_ = pairing ? &settings_.pairing_code : &settings_.notes_dir;
    } else {
      target_ = nullptr;  // skip this key's value
    }
    return true;
  }
  // Keeps an error already recorded, so the first one found is the one reported.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
    if (error_.empty()) error_ = json_error_text(error);
    return false;
  }

  // An error wins over whatever fields were already filled in.
  Result<AppConfig> result() && {
    if (!error_.empty()) return fail(std::move(error_));
    return std::move(settings_);
  }

 private:
  enum class Form { none, object, array };

  // The library reads one character past a number before it reports it; that one is not yet the
  // number's fault.
  bool number() {
    // Example: in "[1,2]" the library has already read the comma when it reports 1, so the byte
    // before `*reached_` is no digit and one byte is taken back. A number at the very end of the
    // text leaves a digit there, so nothing is taken back.
    bool read_past = *reached_ > text_.data() && !std::isdigit(static_cast<unsigned char>((*reached_)[-1]));
    unread_ = read_past ? 1 : 0;
    bool going_on = value(Kind::number, nullptr);
    unread_ = 0;
    return going_on;
  }

  bool value(Kind kind, std::string* text) {
    bool opens = kind == Kind::map || kind == Kind::sequence;
    if (skipped_depth_ > 0) {
      if (opens) ++skipped_depth_;
      return true;
    }
    // The first value chooses the form. A scalar at the top, such as "x", is refused as "invalid
    // type: string, expected struct AppConfig".
    switch (form_) {
      case Form::none:
        if (kind == Kind::map) {
          form_ = Form::object;
          return true;
        }
        if (kind == Kind::sequence) {
          form_ = Form::array;
          return true;
        }
        return refuse(std::string("invalid type: ") + kind_name(kind) + ", expected struct AppConfig");
      case Form::object:
        // The value of an unknown key: a scalar is dropped at once, and a container starts a skip
        // of depth 1 that `end` unwinds.
        if (target_ == nullptr) {
          if (opens) skipped_depth_ = 1;
          return true;
        }
        return set_field(*target_, kind, text);
      case Form::array:
        // `elements_` counts the elements already stored: the first is the pairing code, the
        // second the folder, and a third is refused before it is stored.
        if (elements_ == 2) return refuse("trailing elements, expected struct AppConfig with 2 elements");
        return set_field(elements_++ == 0 ? settings_.pairing_code : settings_.notes_dir, kind, text);
    }
    return true;
  }

  // Only null, which clears the field, or a string that has its text is taken. A container,
  // number, boolean or binary value is refused and named by its kind.
  bool set_field(std::optional<std::string>& field, Kind kind, std::string* text) {
    if (kind == Kind::null) {
      field.reset();
    } else if (kind == Kind::string && text != nullptr) {
      field = std::move(*text);
    } else {
      return refuse(std::string("invalid type: ") + kind_name(kind) + ", expected a string");
    }
    return true;
  }

  // Closes skipped levels first. Any other close belongs to the top-level value, because a nested
  // container under a known field was already refused when it opened. ["a"] is refused here as
  // "invalid length 1".
  bool end() {
    if (skipped_depth_ > 0) {
      --skipped_depth_;
      return true;
    }
    if (form_ == Form::array && elements_ < 2) {
      return refuse("invalid length " + std::to_string(elements_) +
                    ", expected struct AppConfig with 2 elements");
    }
    return true;
  }

  bool refuse(std::string what) {
    auto read = static_cast<std::size_t>(*reached_ - text_.data()) - unread_;
    std::string_view before = text_.substr(0, read);
    std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    auto line_start = before.rfind('\n');
    std::size_t column = line_start == std::string_view::npos ? read : read - line_start - 1;
    error_ = std::move(what) + " at line " + std::to_string(line) + ", column " + std::to_string(column);
    return false;
  }

  std::string_view text_;
  const char** reached_;
  AppConfig settings_;
  Form form_ = Form::none;
  // Points into `settings_`, so it is only meaningful inside this same object.
  std::optional<std::string>* target_ = nullptr;
  bool seen_pairing_code_ = false;
  bool seen_notes_dir_ = false;
  int elements_ = 0;
  // Containers still open inside a value being skipped.
  std::size_t skipped_depth_ = 0;
  std::size_t unread_ = 0;  // characters read ahead of the current event
  std::string error_;
};

}  // namespace

Result<AppConfig> parse_app_config(std::string_view text) {
  // The library skips a UTF-8 byte-order mark; JSON text does not allow one.
  if (text.starts_with("\xEF\xBB\xBF")) {
    return fail("invalid character: byte-order mark, expected a value at line 1, column 1");
  }
  if (auto nul = nul_byte_error(text)) return fail(std::move(*nul));
  const char* reached = text.data();
  AppConfigReader reader(text, &reached);
  TrackedIterator first(text.data(), &reached);
  TrackedIterator last(text.data() + text.size(), &reached);
  // The return value is not needed: every failure has already set the reader's error. Strict mode
  // makes any text after the top-level value an error.
  json::sax_parse(first, last, &reader, json::input_format_t::json, /*strict=*/true);
  return std::move(reader).result();
}

}  // namespace memoquill
