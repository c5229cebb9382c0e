#pragma once
// An HTTP status as a line shows it: the number, a space and its standard reason phrase.

#include <string>
#include <string_view>

namespace memoquill::http {

// The reason phrase of RFC 9110 (or of the IANA registry) for `status`; empty when there is none.
std::string_view reason_phrase(long status);

// "200 OK", "404 Not Found"; "599 <unknown status code>" for a number without a phrase.
std::string status_text(long status);

}  // namespace memoquill::http
