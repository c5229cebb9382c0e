/*
 * Turns a GeneratedContext into the shell's ShellContext. to_shell_context copies the names, the
 * version as text, the windows marked for creation and the default icon. It passes the global
 * scripts on only when the config asks for the global object. Page files and the access policy
 * move into two adapters: PageAssetsProvider serves a file's brotli body as a view into assets it
 * co-owns, and PolicyGate answers each call by running check_page_call over its policy.
 */
#include "context/shell_context.h"

#include "context/call_check.h"

namespace context {
namespace {

class PageAssetsProvider final : public shell::PageFileProvider {
 public:
  explicit PageAssetsProvider(std::shared_ptr<const PageAssets> assets) : assets_(std::move(assets)) {}

  // The view points into the shared assets rather than a copy and stays valid as long as this
  // provider holds them; an unknown path gives nullopt.
  std::optional<std::string_view> compressed(std::string_view path) const override {
    const PageFile* file = assets_->find(path);
    if (!file) return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(file->brotli_body.data()),
                            file->brotli_body.size());
  }

 private:
  std::shared_ptr<const PageAssets> assets_;
};

// The policy never changes once built, so concurrent checks need no lock.
class PolicyGate final : public shell::AccessGate {
 public:
  explicit PolicyGate(AccessPolicy policy) : policy_(std::move(policy)) {}

  // Any failed check denies the call; the failure's message is dropped.
  bool permits(const shell::CallSite& call) const override { return check_page_call(policy_, call).ok(); }

 private:
  AccessPolicy policy_;
};

shell::WindowConfig shell_window(const WindowRecord& window) {
  return shell::WindowConfig{.label = window.label,
                             .url = window.url,
                             .title = window.title,
                             .width = static_cast<int>(window.width),
                             .height = static_cast<int>(window.height),
                             .resizable = window.resizable,
                             .center = window.center,
                             .decorations = window.decorations,
                             .visible = window.visible,
                             .focus = window.focus,
                             .maximized = window.maximized,
                             .fullscreen = window.fullscreen,
                             .always_on_top = window.always_on_top,
                             .skip_taskbar = window.skip_taskbar};
}

}  // namespace

shell::ShellContext to_shell_context(GeneratedContext context) {
  shell::ShellContext shell;
  shell.product_name = context.config.product_name;
  shell.identifier = context.config.identifier;
  shell.package_name = context.package_info.name;
  shell.package_version = to_string(context.package_info.version);
  // Windows whose create flag is off are left out, and the rest keep their order.
  for (const WindowRecord& window : context.config.app.windows) {
    if (window.create) shell.windows.push_back(shell_window(window));
  }
  const IconImage& icon = context.default_window_icon;
  shell.default_window_icon = shell::RgbaImage{
      .width = static_cast<int>(icon.width), .height = static_cast<int>(icon.height), .rgba = icon.rgba};
  if (context.config.app.with_global_object) shell.init_scripts = context.global_scripts;
  // The context arrives by value so the assets and the policy can be moved into the adapters.
  shell.pages = std::make_shared<PageAssetsProvider>(std::move(context.page_assets));
  shell.access = std::make_shared<PolicyGate>(std::move(context.access_policy));
  return shell;
}

}  // namespace context
