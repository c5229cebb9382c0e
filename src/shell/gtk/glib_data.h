#pragma once
// C++ values handed to GLib as the data of a callback: moved to the heap, reached through the data
// pointer, and destroyed by the destroy-notify that GLib calls once it drops the data.

#include <glib-object.h>

#include <memory>
#include <utility>

namespace shell::gtk {

template <class T>
struct GlibData {
  // GLib owns what these give until it calls destroy (or destroy_closure).
  template <class... Args>
  static gpointer make(Args&&... args) {
    return new T(std::forward<Args>(args)...);
  }
  static gpointer adopt(std::unique_ptr<T> value) { return value.release(); }

  static T& of(gpointer data) { return *static_cast<T*>(data); }

  // A GDestroyNotify.
  static void destroy(gpointer data) { delete static_cast<T*>(data); }
  // A GClosureNotify.
  static void destroy_closure(gpointer data, GClosure*) { destroy(data); }
};

// Connects a C++ callable to a signal whose handler takes the instance and then `Args`. The
// callable is called as handler(instance, args...) and destroyed when the handler is disconnected
// (at the latest when the instance is disposed).
template <class... Args, class Instance, class Handler>
gulong connect_signal(Instance* instance, const char* signal, Handler handler) {
  using Data = GlibData<Handler>;
  auto* trampoline = +[](Instance* self, Args... args, gpointer data) { Data::of(data)(self, args...); };
  return g_signal_connect_data(instance, signal, G_CALLBACK(trampoline), Data::make(std::move(handler)),
                               &Data::destroy_closure, GConnectFlags{});
}

}  // namespace shell::gtk
