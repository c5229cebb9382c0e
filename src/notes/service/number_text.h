#pragma once
// What simdjson's tree does not keep of a JSON text: how its numbers are written. The tree holds
// -0 as the integer 0, and the reader refuses an integer beyond 64 bits, which JSON allows.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace memoquill::service {

// True when `text`, a valid JSON object, gives its member number `index` (counting every member,
// repeated keys included) as the literal 0: no sign, fraction or exponent.
bool member_is_literal_zero(std::string_view text, size_t index);

// The text with every integer beyond 64 bits outside its strings written as a fraction (".0"
// appended), so that it reads as the nearest floating number; nothing when there is none. A text
// that is not JSON stays one that is not.
std::optional<std::string> big_integers_as_fractions(std::string_view text);

}  // namespace memoquill::service
