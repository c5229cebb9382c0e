// The X display around the window: native dialogs answered with xdotool, screenshots with ImageMagick.
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { waitFor } from './webdriver.mjs';

const xdotool = (...args) => execFileSync('xdotool', args, { encoding: 'utf8', stdio: 'pipe' }).trim();

// Waits for a visible top-level window whose title is `title`.
export async function findWindow(title, timeoutMs = 10000) {
  return waitFor(`the window "${title}"`, () => {
    try {
      return xdotool('search', '--onlyvisible', '--name', `^${title}$`).split('\n')[0];
    } catch {
      return null; // xdotool exits 1 while nothing matches
    }
  }, timeoutMs);
}

// The same, and gives it the keyboard (there is no window manager on the test display).
export async function focusWindow(title, timeoutMs) {
  const id = await findWindow(title, timeoutMs);
  xdotool('windowfocus', '--sync', id);
  return id;
}

export async function windowGone(id, timeoutMs = 10000) {
  await waitFor(`window ${id} to close`, () => {
    try {
      xdotool('getwindowname', id);
      return false;
    } catch {
      return true;
    }
  }, timeoutMs);
}

export function keys(...names) {
  xdotool('key', '--clearmodifiers', ...names);
}

// Puts `text` on the clipboard and pastes it into the focused GTK widget. Typing a path into the
// folder chooser races its inline completion on a loaded machine (a late completion repeats a
// segment); a paste inserts the whole text at once. xclip keeps serving the clipboard until the
// display ends.
export function pasteText(text) {
  execFileSync('xclip', ['-selection', 'clipboard'], { input: text, stdio: ['pipe', 'ignore', 'ignore'] });
  keys('ctrl+v');
}

// Answers the folder chooser with a pasted path.
export async function chooseFolder(folder, { whenOpen } = {}) {
  const id = await focusWindow('选择笔记保存目录');
  whenOpen?.();
  keys('ctrl+l');
  pasteText(folder);
  keys('Return');
  await windowGone(id);
}

// Captures one window (or the whole screen) into `dir`/`name`.png; returns the file.
export function screenshot(dir, name, window = 'root') {
  mkdirSync(dir, { recursive: true });
  const file = path.join(dir, `${name}.png`);
  execFileSync('import', ['-window', window, file]);
  return file;
}
