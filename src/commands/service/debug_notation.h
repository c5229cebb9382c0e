#pragma once
// The debug notation of a JSON value for diagnostic lines (not JSON): Null, Bool(true),
// Number(1.5), String("a\"b"), Array [Number(1), Null], Object {"a": Null}. Members are ordered by
// the bytes of their keys, one per key: the last one given.

#include <string>
#include <string_view>

#include <simdjson.h>
#include <nlohmann/json.hpp>

namespace memoquill::service {

void append_debug_notation(std::string& out, const nlohmann::json& value);
void append_debug_notation(std::string& out, simdjson::dom::element value);

std::string debug_notation(const nlohmann::json& value);

// A text between double quotes: a quote or backslash gets a backslash; line feed, carriage return
// and tab are written \n, \r, \t, the other control characters \u{XX}.
void append_debug_string(std::string& out, std::string_view text);

}  // namespace memoquill::service
