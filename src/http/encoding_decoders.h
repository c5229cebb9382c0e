#pragma once
// The Encoding Standard's decoders over its own index tables, each in the standard's steps: a byte
// that the standard restores to the input is read again, and every error is one U+FFFD.

#include <string>
#include <string_view>

#include "http/encoding_labels.h"

namespace memoquill::http {

// The UTF-8 text of `bytes` as `encoding`'s decoder reads them, end of input included (no
// byte-order mark is looked at). The text has simdjson's padding spare at its end.
std::string decode_with(const Encoding& encoding, std::string_view bytes);

}  // namespace memoquill::http
