// The desktop shell's page-side API. The shell injects its global object before this script runs;
// everything the page asks of the shell goes through the two functions below.

// True when the page runs inside the desktop shell, whose global object carries the command bridge.
export function inShell() {
  return typeof window.__QUILLSHELL__?.core?.invoke === 'function';
}

// Calls a command through the shell's bridge; resolves with its answer, rejects with its error:
// for the page's own commands a JSON string holding the command's error text.
export function shellInvoke(command, args) {
  return window.__QUILLSHELL__.core.invoke(command, args);
}
