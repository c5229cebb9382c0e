#pragma once
// Where a page call comes from, and the gate that decides whether it may run.

#include <string>
#include <string_view>

namespace shell {

// A call is local when the calling page was served from the application's own page files;
// any other call is remote and carries the calling page's URL.
struct CallOrigin {
  bool local = false;
  std::string url;
};

struct CallSite {
  std::string_view command;
  std::string_view window_label;
  std::string_view webview_label;
  const CallOrigin& origin;
};

// Consulted for every page call before anything runs. It decides which calls need a grant at all
// (plugin calls always, application commands when remote) and whether the call holds one.
class AccessGate {
 public:
  virtual ~AccessGate() = default;
  virtual bool permits(const CallSite& call) const = 0;
};

}  // namespace shell
