#pragma once
// Which shell commands a page may call: the permission catalogues of the shell's plugins and the grant
// tables built from them. Made once at start and never changed, so concurrent look-ups need no lock.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"
#include "shell/access.h"

namespace context {

// A whole-text glob ("*", "?", "[...]") matched against a window or webview label or a page URL.
class GlobPattern {
 public:
  // Fails with a reason when the text is not a well-formed pattern (an unclosed "[", a trailing "\").
  static memoquill::Result<GlobPattern> parse(std::string_view text);

  bool matches(std::string_view text) const;
  const std::string& text() const { return text_; }
  bool operator==(const GlobPattern&) const = default;

 private:
  explicit GlobPattern(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

struct LocalGrantOrigin {
  bool operator==(const LocalGrantOrigin&) const = default;
};
struct RemoteGrantOrigin {
  GlobPattern url;
  bool operator==(const RemoteGrantOrigin&) const = default;
};

// One way in which a command key is allowed (or denied).
struct CommandGrant {
  std::variant<LocalGrantOrigin, RemoteGrantOrigin> origin{};
  std::vector<GlobPattern> window_patterns{};
  std::vector<GlobPattern> webview_patterns{};
  std::optional<std::uint64_t> scope_ref{};  // an index into the command scopes
  bool operator==(const CommandGrant&) const = default;
};

enum class Platform { linux, macos, windows, android, ios };

struct PermissionRecord {
  std::string identifier{};
  std::optional<std::string> description{};
  std::vector<std::string> allowed_commands{};
  std::vector<std::string> denied_commands{};
  std::optional<std::vector<std::string>> allowed_scope{};  // JSON texts
  std::optional<std::vector<std::string>> denied_scope{};
  std::optional<std::vector<Platform>> platforms{};  // absent: every platform
  std::optional<std::uint32_t> version{};
};

struct PermissionGroup {
  std::string identifier{};
  std::string description{};
  // A bare identifier names a permission of the same catalogue; "<catalogue key>:<identifier>" names a
  // permission or group of another one.
  std::vector<std::string> members{};
};

// The permissions that one plugin offers.
struct PermissionCatalogue {
  std::optional<PermissionGroup> default_group{};
  std::map<std::string, PermissionRecord> permissions{};
  std::map<std::string, PermissionGroup> named_groups{};
  std::optional<std::string> global_scope_schema{};  // JSON text
};

using GrantTable = std::map<std::string, std::vector<CommandGrant>, std::less<>>;
using ScopeValues = std::vector<std::string>;  // JSON texts

class AccessPolicy {
 public:
  struct Tables {
    std::map<std::string, PermissionCatalogue> catalogues;
    GrantTable allowed_commands;
    GrantTable denied_commands;
    std::map<std::uint64_t, ScopeValues> command_scopes;
    std::map<std::string, ScopeValues> global_scopes;
    bool check_app_commands = false;
  };

  explicit AccessPolicy(Tables tables);

  const std::map<std::string, PermissionCatalogue>& catalogues() const { return tables_.catalogues; }
  const GrantTable& allowed_commands() const { return tables_.allowed_commands; }
  const GrantTable& denied_commands() const { return tables_.denied_commands; }
  const std::map<std::uint64_t, ScopeValues>& command_scopes() const { return tables_.command_scopes; }
  const std::map<std::string, ScopeValues>& global_scopes() const { return tables_.global_scopes; }
  std::size_t command_scope_cache_count() const { return command_scope_caches_.size(); }
  bool global_scope_cache_empty() const { return global_scope_cache_.empty(); }
  bool check_app_commands() const { return tables_.check_app_commands; }

 private:
  Tables tables_;
  // Resolved scope values per command scope and per plugin; nothing fills them while no scope exists.
  std::map<std::uint64_t, ScopeValues> command_scope_caches_;
  std::map<std::string, ScopeValues> global_scope_cache_;
};

// The program's policy: the 11 catalogues and one local grant for window "main" per allowed key.
// Fails only when a built-in pattern does not parse, which is a programming fault.
memoquill::Result<AccessPolicy> build_access_policy();

// The grants that allow a call of `command_key` from the given window, webview and origin (pointing
// into `policy`); empty when the key is denied, unknown, or none of its grants fits the caller.
std::vector<const CommandGrant*> grants_for_call(const AccessPolicy& policy, std::string_view command_key,
                                                 std::string_view window_label,
                                                 std::string_view webview_label,
                                                 const shell::CallOrigin& origin);

}  // namespace context
