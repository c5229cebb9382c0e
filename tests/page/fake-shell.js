// A stand-in for the desktop shell's page-side global object, and helpers to mount the page with it.
import { afterEach, beforeEach, vi } from 'vitest';
import { enableAutoUnmount, flushPromises, mount } from '@vue/test-utils';
import App from '../../page/src/App.vue';

// Handlers answer a command's arguments with a value, or throw the command's error text.
// A command without a handler is refused the way the shell refuses an unknown name.
export function installShell(handlers = {}) {
  const invoke = vi.fn(async (command, args) => {
    const handler = handlers[command];
    if (!handler) throw `command ${command} not found`;
    return handler(args);
  });
  window.__QUILLSHELL__ = { core: { invoke } };
  return invoke;
}

export const callsOf = (invoke, command) => invoke.mock.calls.filter(([name]) => name === command);

export function deferred() {
  let resolve, reject;
  const promise = new Promise((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

export async function mountApp() {
  const wrapper = mount(App, { attachTo: document.body });
  await flushPromises();
  return wrapper;
}

// Moves the fake clock on and lets every answer that became due reach the page.
export async function advance(ms) {
  await vi.advanceTimersByTimeAsync(ms);
  await flushPromises();
}

// The run-log rows on screen: [message, type].
export const logRows = (wrapper) =>
  wrapper.findAll('.log-entry').map((row) => [
    row.find('.log-message').element.textContent,
    row.classes().find((c) => c !== 'log-entry'),
  ]);

export const logMessages = (wrapper) => logRows(wrapper).map(([message]) => message);

export const toast = (wrapper) => {
  const el = wrapper.find('.toast');
  return { text: el.text(), visible: !el.classes('hidden'), error: el.classes('error') };
};

// Pairs with the given code through the form.
export async function pair(wrapper, code = 'AB12CD') {
  await wrapper.find('.bind-form input').setValue(code);
  await wrapper.find('.bind-form').trigger('submit');
  await flushPromises();
}

export async function click(wrapper, selector) {
  await wrapper.find(selector).trigger('click');
  await flushPromises();
}

export const folderButton = '.directory-section .log-action-btn';

enableAutoUnmount(afterEach);
beforeEach(() => {
  // setImmediate stays real so that flushPromises works under the fake clock.
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] });
  vi.setSystemTime(new Date(2026, 0, 2, 3, 4, 5));
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'log').mockImplementation(() => {});
});
afterEach(() => {
  delete window.__QUILLSHELL__;
  vi.restoreAllMocks();
  vi.useRealTimers();
});
