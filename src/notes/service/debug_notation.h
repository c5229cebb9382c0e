#pragma once
// The debug notation of a JSON value for diagnostic lines (not JSON): Null, Bool(true),
// Number(1.5), String("a\"b"), Array [Number(1), Null], Object {"a": Null}. Members are ordered by
// the bytes of their keys, one per key: the last one given.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include <simdjson.h>
#include <nlohmann/json.hpp>

namespace memoquill::service {

void append_debug_notation(std::string& out, const nlohmann::json& value);
void append_debug_notation(std::string& out, simdjson::dom::element value);

// Appends the notation of `value` to `out`, stopping once `out` is longer than `bound` bytes: the
// start of the notation, or all of it when `out` is then at most `bound` bytes long.
void append_debug_notation_until(std::string& out, simdjson::dom::element value, size_t bound);

// The size of the notation in bytes, counted without rendering it.
size_t debug_notation_size(simdjson::dom::element value);

// The notation of a value of any size, handed to `sink` in pieces of about 1 MB.
void write_debug_notation(simdjson::dom::element value, const std::function<void(std::string_view)>& sink);

// Writes `label` and the notation of `value` as one diagnostic line: whole, or, when the lines go to
// the journal, cut at its bound, having rendered no more than that.
void write_debug_line(std::string_view label, simdjson::dom::element value);

std::string debug_notation(const nlohmann::json& value);

// A text between double quotes: a quote or backslash gets a backslash; line feed, carriage return
// and tab are written \n, \r, \t, the other control characters \u{XX}.
void append_debug_string(std::string& out, std::string_view text);

}  // namespace memoquill::service
