/*
 * Parses text of the form major.minor.patch, with an optional "-" pre-release part and "+" build
 * part, into a SemanticVersion, and prints one back. parse_semantic_version first strips the build
 * part at the first '+'. It then strips the pre-release part at the first '-' of what remains,
 * checks each part with valid_identifiers, and reads the three numbers with read_number. Any
 * failure becomes a memoquill failure that quotes the whole input, and to_string writes the parts
 * back in the same order, so accepted text prints as itself.
 */
#include <charconv>

#include "context/generated_context.h"

namespace context {
namespace {

// A numeric part: digits without a leading zero (unless it is "0"), within 64 bits.
bool read_number(std::string_view text, std::uint64_t& number) {
  // Rejects an empty part and a leading zero, so "0" passes but "" and "01" do not.
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // A value past 64 bits sets an error code, and the end check refuses trailing characters: "12a"
  // stops at 'a' and fails.
  return error == std::errc{} && end == text.data() + text.size();
}

// Dot-separated identifiers of [0-9A-Za-z-], none empty; numeric ones of the pre-release part
// carry no leading zero.
bool valid_identifiers(std::string_view text, bool numeric_without_leading_zero) {
  if (text.empty()) return false;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = text.find('.', start);
    std::string_view part = text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
    // An empty part catches leading, trailing or doubled dots such as "a..b".
    if (part.empty()) return false;
    bool numeric = true;
    for (char c : part) {
      bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      if (!alnum && c != '-') return false;
      numeric = numeric && c >= '0' && c <= '9';
    }
    // So "01" fails in a pre-release part while "0" and "01a" pass; build parts may keep leading
    // zeros.
    if (numeric && numeric_without_leading_zero && part.size() > 1 && part[0] == '0') return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

memoquill::Result<SemanticVersion> parse_semantic_version(std::string_view text) {
  auto invalid = [&](const char* why) {
    return memoquill::fail("invalid version \"" + std::string(text) + "\": " + why);
  };
  SemanticVersion version;
  std::string_view rest = text;
  // The build part is split first, so a '-' inside it stays there: "1.0.0+b-5" has build "b-5" and
  // no pre-release part.
  if (std::size_t plus = rest.find('+'); plus != std::string_view::npos) {
    version.build = rest.substr(plus + 1);
    if (!valid_identifiers(version.build, false)) return invalid("bad build part");
    rest = rest.substr(0, plus);
  }
  // Only the first '-' splits, so "1.0.0-rc-1" has the pre-release part "rc-1".
  if (std::size_t dash = rest.find('-'); dash != std::string_view::npos) {
    version.pre = rest.substr(dash + 1);
    if (!valid_identifiers(version.pre, true)) return invalid("bad pre-release part");
    rest = rest.substr(0, dash);
  }
  std::uint64_t* parts[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    std::size_t dot = i < 2 ? rest.find('.') : rest.size();
    if (dot == std::string_view::npos) return invalid("expected major.minor.patch");
    if (!read_number(rest.substr(0, dot), *parts[i])) return invalid("expected major.minor.patch");
    // For the patch, dot equals the size, and the min keeps substr at the end rather than past it.
    rest = rest.substr(std::min(dot + 1, rest.size()));
  }
  if (!rest.empty()) return invalid("expected major.minor.patch");
  return version;
}

std::string to_string(const SemanticVersion& version) {
  std::string text = std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                     std::to_string(version.patch);
  if (!version.pre.empty()) text += "-" + version.pre;
  if (!version.build.empty()) text += "+" + version.build;
  return text;
}

}  // namespace context
