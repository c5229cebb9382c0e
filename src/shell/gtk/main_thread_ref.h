#pragma once
// An owning reference to a WebKit, JavaScriptCore or GTK object. Those objects belong to the main
// thread: the reference is taken, used and dropped there only, which every build checks. It may be
// moved on any thread (a moved-from reference owns nothing), so it can travel inside work handed to
// the main thread.

#include <utility>

#include "shell/gtk/main_thread.h"

namespace shell::gtk {

template <class T, auto Ref, auto Unref>
class MainThreadRef {
 public:
  MainThreadRef() = default;
  // Takes over a reference the caller owns.
  explicit MainThreadRef(T* adopted) : object_(adopted) { check_main_thread(); }
  MainThreadRef(MainThreadRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  MainThreadRef& operator=(MainThreadRef&& other) noexcept {
    if (this != &other) {
      reset();
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  MainThreadRef(const MainThreadRef&) = delete;
  MainThreadRef& operator=(const MainThreadRef&) = delete;
  ~MainThreadRef() { reset(); }

  // A reference of its own to an object the caller only borrows.
  static MainThreadRef add_ref(T* borrowed) {
    check_main_thread();
    return MainThreadRef(borrowed ? static_cast<T*>(Ref(borrowed)) : nullptr);
  }

  T* get() const {
    check_main_thread();
    return object_;
  }
  explicit operator bool() const { return object_ != nullptr; }

  void reset() {
    if (!object_) return;
    check_main_thread();
    Unref(std::exchange(object_, nullptr));
  }

 private:
  T* object_ = nullptr;
};

}  // namespace shell::gtk
