// The shell's page API: window.__QUILLSHELL__ with its command bridge.
(function () {
  "use strict";
  if (window.__QUILLSHELL__) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.quillshell;

  // Resolves with the command's JSON answer; rejects with the JSON value of its failure itself.
  function invoke(cmd, args) {
    if (typeof cmd !== "string") return Promise.reject("invoke: the command name must be a string");
    if (!channel) return Promise.reject("invoke: the shell's command bridge is missing");
    var argsJson;
    try {
      argsJson = JSON.stringify(args === undefined ? {} : args);
    } catch (e) {
      return Promise.reject(String(e));
    }
    return channel.postMessage({ cmd: cmd, args: argsJson }).then(function (reply) {
      var answer = JSON.parse(reply);
      if (Object.prototype.hasOwnProperty.call(answer, "ok")) return answer.ok;
      throw answer.err;
    });
  }

  var shell = {};
  Object.defineProperty(shell, "core", { value: Object.freeze({ invoke: invoke }), enumerable: true });
  Object.defineProperty(window, "__QUILLSHELL__", { value: shell, enumerable: false });
})();
