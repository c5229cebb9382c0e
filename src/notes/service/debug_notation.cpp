#include "notes/service/debug_notation.h"

#include "notes/diagnostics.h"
#include "notes/service/escape_scan.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace memoquill::service {

namespace {

// The escape of `c`, a byte that the notation escapes; \u{..} is written in `buffer`.
std::string_view escape_of(unsigned char c, char (&buffer)[6]) {
  static constexpr char kHex[] = "0123456789abcdef";
  switch (c) {
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
  }
  std::memcpy(buffer, "\\u{", 3);
  size_t size = 3;
  if (c >= 0x10) buffer[size++] = kHex[c >> 4];
  buffer[size++] = kHex[c & 0xF];
  buffer[size++] = '}';
  return {buffer, size};
}

template <class Items, class AppendItem>
void append_list(std::string& out, std::string_view open, std::string_view close, const Items& items,
                 AppendItem append_item) {
  out += open;
  bool first = true;
  for (const auto& item : items) {
    if (!first) out += ", ";
    first = false;
    append_item(item);
  }
  out += close;
}

// Text written in place: room is made first, then the bytes go straight in. The notation is
// mostly small pieces and texts with nothing to escape: a std::string would check and call for
// each piece, and could not take the copy made while a text is scanned.
class TextBuffer {
 public:
  explicit TextBuffer(size_t capacity) : data_(std::make_unique<char[]>(capacity)), capacity_(capacity) {}
  void put(std::string_view text) {
    std::memcpy(room(text.size()), text.data(), text.size());
    size_ += text.size();
  }
  // Puts the start of `text` up to its first byte to escape, copied while it is scanned; its length.
  size_t put_plain(std::string_view text) {
    size_t plain = copy_to_first_escape(room(text.size() + kCopyRoom), text);
    size_ += plain;
    return plain;
  }
  void cut(size_t size) { size_ = std::min(size_, size); }
  void clear() { size_ = 0; }
  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  std::string_view view() const { return {data_.get(), size_}; }

 private:
  // Where `bytes` more bytes can be written after the text.
  char* room(size_t bytes) {
    if (capacity_ - size_ < bytes) grow(bytes);
    return data_.get() + size_;
  }
  void grow(size_t bytes) {
    size_t capacity = std::max(size_ + bytes, 2 * capacity_);
    // Zeroed, as the scan may read bytes of the room that it did not write.
    auto larger = std::make_unique<char[]>(capacity);
    std::memcpy(larger.get(), data_.get(), size_);
    data_ = std::move(larger);
    capacity_ = capacity;
  }

  std::unique_ptr<char[]> data_;
  size_t size_ = 0;
  size_t capacity_;
};

// The text with its escapes, into a buffer or a count of its bytes.
template <class Out>
void put_escaped(Out& out, std::string_view text) {
  while (!text.empty()) {
    size_t plain = out.put_plain(text);
    if (plain == text.size()) return;
    char escape[6];
    out.put(escape_of(static_cast<unsigned char>(text[plain]), escape));
    text.remove_prefix(plain + 1);
  }
}

}  // namespace

void append_debug_string(std::string& out, std::string_view text) {
  TextBuffer quoted(text.size() + kCopyRoom + 2);
  quoted.put("\"");
  put_escaped(quoted, text);
  quoted.put("\"");
  out += quoted.view();
}

void append_debug_notation(std::string& out, const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::null:
    case Type::discarded:
      out += "Null";
      return;
    case Type::boolean:
      out += value.get<bool>() ? "Bool(true)" : "Bool(false)";
      return;
    case Type::number_integer:
    case Type::number_unsigned:
    case Type::number_float:
      out += "Number(";
      out += value.dump();
      out += ')';
      return;
    case Type::string:
      out += "String(";
      append_debug_string(out, value.get_ref<const std::string&>());
      out += ')';
      return;
    case Type::array:
    case Type::binary:
      append_list(out, "Array [", "]", value,
                  [&](const nlohmann::json& item) { append_debug_notation(out, item); });
      return;
    case Type::object:
      // The tree keeps its members ordered by key bytes, one per key.
      append_list(out, "Object {", "}", value.items(), [&](const auto& member) {
        append_debug_string(out, member.key());
        out += ": ";
        append_debug_notation(out, member.value());
      });
      return;
  }
}

namespace {

using Sink = std::function<void(std::string_view)>;
using Member = std::pair<std::string_view, simdjson::dom::element>;
// Few writes, and still a small part of a large answer. Smaller pieces measured slower: each write
// then waits on the reader of standard error more often.
constexpr size_t kPiece = size_t{1024} * 1024;

// The notation as text: appended to `out`, handed on to a sink in pieces, and stopped once `out`
// is longer than a bound.
class TextOut {
 public:
  TextOut(TextBuffer& out, const Sink* sink, size_t bound) : out_(out), sink_(sink), bound_(bound) {}
  // Once past the bound nothing more is added, so `out` always holds a start of the notation.
  void put(std::string_view text) {
    if (!full()) out_.put(text);
  }
  void put_string(std::string_view text) {
    if (full()) return;
    // Past the bound, only as much as reaches beyond it, and no closing quote.
    bool whole = out_.size() + text.size() < bound_;
    out_.put("\"");
    put_escaped(out_, whole ? text : text.substr(0, bound_ + 1 - std::min(out_.size(), bound_ + 1)));
    if (out_.size() - 1 > bound_) out_.cut(bound_ + 1);  // escapes made it longer
    if (whole) put("\"");
  }
  bool full() const { return out_.size() > bound_; }
  void hand_on() {
    if (sink_ && out_.size() >= kPiece) {
      (*sink_)(out_.view());
      out_.clear();
    }
  }

 private:
  TextBuffer& out_;
  const Sink* sink_;
  size_t bound_;
};

// The notation's size alone, in bytes: what its pieces and escapes would put, counted.
class SizeOut {
 public:
  void put(std::string_view text) { size_ += text.size(); }
  size_t put_plain(std::string_view text) {
    size_t plain = first_to_escape(text);
    size_ += plain;
    return plain;
  }
  void put_string(std::string_view text) {
    put("\"");
    put_escaped(*this, text);
    put("\"");
  }
  bool full() const { return false; }
  void hand_on() {}
  size_t size() const { return size_; }

 private:
  size_t size_ = 0;
};

template <class Integer>
std::string_view integer_text(char (&digits)[24], Integer value) {
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  return {digits, static_cast<size_t>(end - digits)};
}

template <class Out>
void put_number(Out& out, std::string_view digits) {
  out.put("Number(");
  out.put(digits);
  out.put(")");
}

template <class Out>
void render(Out& out, simdjson::dom::element value) {
  if (out.full()) return;
  out.hand_on();
  char digits[24];
  using Type = simdjson::dom::element_type;
  switch (value.type()) {
    case Type::NULL_VALUE:
      out.put("Null");
      return;
    case Type::BOOL:
      out.put(value.get_bool().value_unsafe() ? "Bool(true)" : "Bool(false)");
      return;
    case Type::INT64:
      put_number(out, integer_text(digits, value.get_int64().value_unsafe()));
      return;
    case Type::UINT64:
      put_number(out, integer_text(digits, value.get_uint64().value_unsafe()));
      return;
    case Type::DOUBLE:
      put_number(out, nlohmann::json(value.get_double().value_unsafe()).dump());  // as the JSON writer
      return;
    case Type::STRING:
      out.put("String(");
      out.put_string(value.get_string().value_unsafe());
      out.put(")");
      return;
    case Type::ARRAY: {
      simdjson::dom::array items = value.get_array().value_unsafe();
      out.put("Array [");
      bool first = true;
      for (simdjson::dom::element item : items) {
        if (out.full()) return;
        if (!first) out.put(", ");
        first = false;
        render(out, item);
      }
      out.put("]");
      return;
    }
    case Type::OBJECT: {
      // The reader keeps members in the order received, repeated keys included: sort them by key
      // bytes (stable, so that among equal keys the last one given comes last) and keep that one.
      simdjson::dom::object object = value.get_object().value_unsafe();
      // Most objects are small (a note has five members): their members sit on the stack.
      Member small[16];
      std::vector<Member> large;
      std::span<Member> members;
      if (object.size() <= std::size(small)) {
        size_t n = 0;
        for (simdjson::dom::key_value_pair member : object) small[n++] = {member.key, member.value};
        members = std::span<Member>(small, n);
      } else {
        for (simdjson::dom::key_value_pair member : object) large.emplace_back(member.key, member.value);
        members = large;
      }
      auto by_key = [](const Member& a, const Member& b) { return a.first < b.first; };
      if (large.empty()) {
        // Insertion sort: stable, and without the buffer that stable_sort allocates each time.
        for (size_t i = 1; i < members.size(); ++i)
          for (size_t j = i; j > 0 && by_key(members[j], members[j - 1]); --j)
            std::swap(members[j], members[j - 1]);
      } else {
        std::stable_sort(members.begin(), members.end(), by_key);
      }
      out.put("Object {");
      bool first = true;
      for (size_t i = 0; i < members.size(); ++i) {
        if (i + 1 < members.size() && members[i + 1].first == members[i].first) continue;  // a later one wins
        if (out.full()) return;
        if (!first) out.put(", ");
        first = false;
        out.put_string(members[i].first);
        out.put(": ");
        render(out, members[i].second);
      }
      out.put("}");
      return;
    }
  }
}

}  // namespace

void append_debug_notation(std::string& out, simdjson::dom::element value) {
  append_debug_notation_until(out, value, SIZE_MAX);
}

void append_debug_notation_until(std::string& out, simdjson::dom::element value, size_t bound) {
  TextBuffer buffer(std::min(bound, size_t{64} * 1024) + out.size());
  buffer.put(out);
  TextOut text(buffer, nullptr, bound);
  render(text, value);
  out.assign(buffer.view());
}

size_t debug_notation_size(simdjson::dom::element value) {
  SizeOut size;
  render(size, value);
  return size.size();
}

void write_debug_notation(simdjson::dom::element value, const Sink& sink) {
  // Kept from one answer to the next; one long text may grow it, and then it is let go.
  thread_local TextBuffer piece(2 * kPiece);
  piece.clear();
  TextOut text(piece, &sink, SIZE_MAX);
  render(text, value);
  sink(piece.view());
  if (piece.capacity() > 4 * kPiece) piece = TextBuffer(2 * kPiece);
}

void write_debug_line(std::string_view label, simdjson::dom::element value) {
  if (lines_go_to_journal()) {
    // Rendered only to just past the bound; the size of the rest is counted without rendering it.
    std::string head(label);
    append_debug_notation_until(head, value, kJournalLineBytes);
    size_t full_size =
        head.size() <= kJournalLineBytes ? head.size() : label.size() + debug_notation_size(value);
    write_cut_line(head, full_size);
    return;
  }
  // As long as the answer itself: written in pieces, never whole in memory.
  LineInPieces line;
  line.write(label);
  write_debug_notation(value, [&](std::string_view piece) { line.write(piece); });
  line.write("\n");
}

std::string debug_notation(const nlohmann::json& value) {
  std::string out;
  append_debug_notation(out, value);
  return out;
}

}  // namespace memoquill::service
