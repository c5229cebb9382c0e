// The dialog plugin's page functions, attached to window.__QUILLSHELL__ when the shell is there.
(function () {
  "use strict";
  var shell = window.__QUILLSHELL__;
  if (!shell || shell.dialog) return;
  var invoke = shell.core.invoke;

  function options(value) {
    return typeof value === "string" ? { title: value } : value || {};
  }

  function show(message, opts, buttons) {
    var o = options(opts);
    return invoke("plugin:dialog|message", {
      message: String(message),
      title: o.title,
      kind: o.kind,
      buttons: buttons || o.buttons,
    });
  }

  var dialog = {
    message: function (message, opts) {
      return show(message, opts);
    },
    ask: function (message, opts) {
      return show(message, opts, "YesNo").then(function (button) {
        return button === "Yes";
      });
    },
    confirm: function (message, opts) {
      return show(message, opts, "OkCancel").then(function (button) {
        return button === "Ok";
      });
    },
    open: function (opts) {
      return invoke("plugin:dialog|open", { options: opts || {} });
    },
    save: function (opts) {
      return invoke("plugin:dialog|save", { options: opts || {} });
    },
  };
  Object.defineProperty(shell, "dialog", { value: Object.freeze(dialog), enumerable: true });
})();
