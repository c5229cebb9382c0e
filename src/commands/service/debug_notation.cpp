/*
 * Renders a JSON value from either nlohmann::json or simdjson's DOM in one debug notation, sharing
 * the string escaper and list writer. Strings are copied in plain runs found by first_to_escape,
 * with append_escape writing each byte that needs escaping. The simdjson path can hand its text to
 * a sink in pieces of about kPiece bytes, so a large answer is never whole in memory, and it sorts
 * each object's members by key and keeps only the last of repeated keys, matching the order the
 * nlohmann tree already has.
 */
#include "commands/service/debug_notation.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

namespace memoquill::service {

namespace {

// The first byte of `text` that the notation escapes, or text.size(). Sixteen bytes at a time:
// the texts of a large answer are long, and most hold nothing to escape.
size_t first_to_escape(std::string_view text) {
  size_t i = 0;
#ifdef __SSE2__
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i del = _mm_set1_epi8(0x7F);
  const __m128i below_space = _mm_set1_epi8(0x1F);
  // Only whole 16-byte blocks are tested here; the remaining tail, and every byte when SSE2 is
  // absent, goes through the byte loop below.
  for (; i + 16 <= text.size(); i += 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    // SSE2 compares bytes only as signed, which would count bytes from 0x80 up as below space; the
    // unsigned minimum avoids that.
    __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(bytes, below_space), bytes);  // unsigned <= 0x1F
    __m128i special =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
                     _mm_or_si128(_mm_cmpeq_epi8(bytes, del), control));
    // Bit k of the mask is set when byte k matched, so the lowest set bit is the first byte to
    // escape: a mask of 0b1000 gives i + 3.
    if (int mask = _mm_movemask_epi8(special)) return i + static_cast<size_t>(__builtin_ctz(mask));
  }
#endif
  for (; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == '"' || c == '\\' || c == 0x7F) return i;
  }
  return i;
}

void append_escape(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789abcdef";
  switch (c) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
  }
  out += "\\u{";
  if (c >= 0x10) out += kHex[c >> 4];
  out += kHex[c & 0xF];
  out += '}';
}

template <class Integer>
void append_integer(std::string& out, Integer value) {
  // Twenty digits plus a sign hold any 64-bit value, so 24 bytes always fit.
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

// A floating number as the JSON writer writes it (1.5, 0.0, 1e+100).
void append_double(std::string& out, double value) { out += nlohmann::json(value).dump(); }

template <class Items, class AppendItem>
void append_list(std::string& out, std::string_view open, std::string_view close, const Items& items,
                 AppendItem append_item) {
  out += open;
  bool first = true;
  for (const auto& item : items) {
    // Writes ", " before every item but the first, so an empty list is just open and close.
    if (!first) out += ", ";
    first = false;
    append_item(item);
  }
  out += close;
}

}  // namespace

void append_debug_string(std::string& out, std::string_view text) {
  out += '"';
  // Each pass copies one plain run, escapes the byte that ended it and goes on after it: a"b gives
  // a, then \", then b.
  while (!text.empty()) {
    size_t plain = first_to_escape(text);
    out.append(text.data(), plain);
    if (plain == text.size()) break;
    append_escape(out, static_cast<unsigned char>(text[plain]));
    text.remove_prefix(plain + 1);
  }
  out += '"';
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
      // Integers and floats alike take the JSON writer's text, so both readers write a number the
      // same way.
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
// Flushes happen only when a value starts, so a buffer can grow past this by one long string
// before it is handed on.
constexpr size_t kPiece = size_t{1024} * 1024;  // few writes, and still a small part of a large answer

void append_simdjson(std::string& out, simdjson::dom::element value, const Sink* sink) {
  // Without a sink nothing is flushed and the whole notation stays in `out`.
  if (sink && out.size() >= kPiece) {
    (*sink)(out);
    out.clear();
  }
  using Type = simdjson::dom::element_type;
  switch (value.type()) {
    case Type::NULL_VALUE:
      out += "Null";
      return;
    case Type::BOOL:
      // The switch already fixed the type, so the unchecked accessors cannot meet a mismatch.
      out += value.get_bool().value_unsafe() ? "Bool(true)" : "Bool(false)";
      return;
    case Type::INT64:
      out += "Number(";
      append_integer(out, value.get_int64().value_unsafe());
      out += ')';
      return;
    case Type::UINT64:
      out += "Number(";
      append_integer(out, value.get_uint64().value_unsafe());
      out += ')';
      return;
    case Type::DOUBLE:
      out += "Number(";
      append_double(out, value.get_double().value_unsafe());
      out += ')';
      return;
    case Type::STRING:
      out += "String(";
      append_debug_string(out, value.get_string().value_unsafe());
      out += ')';
      return;
    case Type::ARRAY: {
      simdjson::dom::array items = value.get_array().value_unsafe();
      append_list(out, "Array [", "]", items,
                  [&](simdjson::dom::element item) { append_simdjson(out, item, sink); });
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
      // Up to sixteen members are copied into the stack array; larger objects fill the vector,
      // which is why an empty vector marks the stack case below.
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
        // Larger objects use the library's stable sort; its stability keeps repeated keys in the
        // order given.
        std::stable_sort(members.begin(), members.end(), by_key);
      }
      out += "Object {";
      bool first = true;
      for (size_t i = 0; i < members.size(); ++i) {
        // Sorting put repeated keys side by side with the last given last, so an entry is skipped
        // while the next one has its key: {"a":1,"b":2,"a":3} prints "a": Number(3), "b":
        // Number(2).
        if (i + 1 < members.size() && members[i + 1].first == members[i].first) continue;  // a later one wins
        if (!first) out += ", ";
        first = false;
        append_debug_string(out, members[i].first);
        out += ": ";
        append_simdjson(out, members[i].second, sink);
      }
      out += '}';
      return;
    }
  }
}

}  // namespace

void append_debug_notation(std::string& out, simdjson::dom::element value) {
  // No sink: the whole notation is appended to `out` in one piece.
  append_simdjson(out, value, nullptr);
}

void write_debug_notation(simdjson::dom::element value, const Sink& sink) {
  std::string piece;
  // Twice the piece size leaves room for the flush threshold plus the value that crosses it, so
  // the buffer seldom reallocates.
  piece.reserve(2 * kPiece);
  append_simdjson(piece, value, &sink);
  // The text after the last flush is handed over here.
  sink(piece);
}

std::string debug_notation(const nlohmann::json& value) {
  std::string out;
  append_debug_notation(out, value);
  return out;
}

}  // namespace memoquill::service
