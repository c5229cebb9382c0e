/*
 * Checks glob patterns before they reach fnmatch and decides which command grants apply to a call.
 * GlobPattern::parse refuses malformed text, and matches hands the pattern to fnmatch with no
 * flags. AccessPolicy stores the tables and makes one empty cache entry per command scope.
 * grants_for_call looks up the command key in the deny table, then in the allow table, and keeps
 * the grants whose origin and label patterns fit the caller.
 */
#include "context/access_policy.h"

#include <fnmatch.h>

#include <algorithm>

namespace context {

memoquill::Result<GlobPattern> GlobPattern::parse(std::string_view text) {
  // fnmatch(3) treats a malformed pattern as plain text; refuse it here so a typo in a table shows.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\') {
      // A backslash escapes the next character; a backslash as the last character fails.
      if (++i == text.size())
        return memoquill::fail("pattern \"" + std::string(text) + "\" ends in an escape");
    } else if (text[i] == '[') {
      std::size_t first = i + 1;  // a "]" first in the set (after an optional "!") is a member
      if (first < text.size() && text[first] == '!') ++first;
      // The search starts one past the first member, so a "]" right after "[" or "[!" is a member:
      // in "[]a]" the set closes at the second "]".
      std::size_t close = text.find(']', first + 1);
      if (close == std::string_view::npos) {
        return memoquill::fail("pattern \"" + std::string(text) + R"(" has an unclosed "[")");
      }
      // Jumping to the closing bracket means the set's contents are not checked for escapes or
      // further "[".
      i = close;
    }
  }
  return GlobPattern(std::string(text));
}

bool GlobPattern::matches(std::string_view text) const {
  // With no flags, "*" and "?" also match "/" and a leading ".", and the label is copied to obtain
  // a NUL-terminated text.
  return ::fnmatch(text_.c_str(), std::string(text).c_str(), 0) == 0;
}

AccessPolicy::AccessPolicy(Tables tables) : tables_(std::move(tables)) {
  // One empty cache per command scope key, so the cache count equals the number of scopes.
  for (const auto& entry : tables_.command_scopes) command_scope_caches_.emplace(entry.first, ScopeValues{});
}

namespace {

bool origin_fits(const CommandGrant& grant, const shell::CallOrigin& origin) {
  // A remote grant fits only a non-local call whose URL matches its pattern; a local grant fits
  // only a local call.
  if (const auto* remote = std::get_if<RemoteGrantOrigin>(&grant.origin)) {
    return !origin.local && remote->url.matches(origin.url);
  }
  return origin.local;
}

bool any_matches(const std::vector<GlobPattern>& patterns, std::string_view label) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](const GlobPattern& p) { return p.matches(label); });
}

}  // namespace

std::vector<const CommandGrant*> grants_for_call(const AccessPolicy& policy, std::string_view command_key,
                                                 std::string_view window_label,
                                                 std::string_view webview_label,
                                                 const shell::CallOrigin& origin) {
  std::vector<const CommandGrant*> kept;
  // A denied key yields no grants, whatever the allow table holds for it.
  if (policy.denied_commands().contains(command_key)) return kept;
  auto allowed = policy.allowed_commands().find(command_key);
  if (allowed == policy.allowed_commands().end()) return kept;
  for (const CommandGrant& grant : allowed->second) {
    if (!origin_fits(grant, origin)) continue;
    // A match on either the webview label or the window label is enough.
    if (any_matches(grant.webview_patterns, webview_label) ||
        any_matches(grant.window_patterns, window_label)) {
      kept.push_back(&grant);
    }
  }
  return kept;
}

}  // namespace context
