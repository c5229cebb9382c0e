// The desktop shell's page-side API. The shell injects its global object before this script runs;
// everything the page asks of the shell goes through the two functions below.

// The shell's global object, or undefined when the page runs in a plain browser.
export function shellGlobal() {
  return window.__QUILLSHELL__;
}

// Calls a command through the shell's bridge; resolves with its answer, rejects with its error.
export function shellInvoke(command, args) {
  return shellGlobal().core.invoke(command, args);
}
