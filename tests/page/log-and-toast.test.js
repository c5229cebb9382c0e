import { describe, expect, it, vi } from 'vitest';
import { nextTick } from 'vue';
import {
  advance, click, deferred, folderButton, installShell, logMessages, logRows, mountApp, pair, toast,
} from './fake-shell.js';

// Paired and polling with an idle service: one "[轮询] 检查中..." entry every 2 seconds.
async function idlePolling() {
  installShell({
    read_config: () => ({ pairing_code: 'AB12CD', notes_dir: null }),
    select_notes_dir: () => ({ path: '/notes' }),
    save_notes_dir: () => null,
    sync_notes: () => [],
  });
  const wrapper = await mountApp();
  await click(wrapper, folderButton);
  return wrapper;
}

describe('run log', () => {
  // The zh-CN formatter with two-digit fields on the 24-hour clock is the reference.
  const zhClock = new Intl.DateTimeFormat('zh-CN', {
    hour: '2-digit', minute: '2-digit', second: '2-digit', hourCycle: 'h23',
  });
  it.each([
    ['midnight', [0, 0, 0], '00:00:00'],
    ['one-digit fields', [7, 5, 9], '07:05:09'],
    ['noon', [12, 0, 0], '12:00:00'],
    ['the last second of the day', [23, 59, 59], '23:59:59'],
  ])('stamps each entry with the local time of day: %s', async (_, [hours, minutes, seconds], expected) => {
    vi.setSystemTime(new Date(2026, 5, 30, hours, minutes, seconds));
    installShell({ read_config: () => null });
    const wrapper = await mountApp();
    const time = wrapper.find('.log-time').text();
    expect(time).toBe(expected);
    expect(time).toBe(zhClock.format(new Date(2026, 5, 30, hours, minutes, seconds)));
  });

  it('holds at most 100 entries, dropping the oldest; ids only grow', async () => {
    const wrapper = await idlePolling();
    const made = wrapper.vm.logs.length;
    await advance(2000 * (101 - made));
    expect(wrapper.vm.logs).toHaveLength(100);
    expect(wrapper.vm.logs[0].id).toBe(2);
    expect(wrapper.vm.logs.at(-1).id).toBe(101);
    expect(wrapper.findAll('.log-entry')).toHaveLength(100);
    expect(logMessages(wrapper)[0]).not.toBe('应用启动完成');
  });

  it('clearing leaves only "日志已清空", whose id continues the sequence', async () => {
    const wrapper = await idlePolling();
    const lastId = wrapper.vm.logs.at(-1).id;
    await click(wrapper, '.log-section .log-action-btn');
    expect(logRows(wrapper)).toEqual([['日志已清空', 'info']]);
    expect(wrapper.vm.logs[0].id).toBe(lastId + 1);
    expect(wrapper.find('.log-empty').exists()).toBe(false);
  });

  it('scrolls the log area to its bottom after each entry', async () => {
    const wrapper = await idlePolling();
    const area = wrapper.find('.log-container').element;
    Object.defineProperty(area, 'scrollHeight', { configurable: true, get: () => 4321 });
    area.scrollTop = 0;
    await advance(2000);
    await nextTick();
    expect(area.scrollTop).toBe(4321);
  });

  it('error rows carry the "error" class', async () => {
    installShell({ read_config: () => { throw 'boom'; } });
    const wrapper = await mountApp();
    expect(wrapper.findAll('.log-entry')[1].classes()).toEqual(['log-entry', 'error']);
  });
});

describe('toast', () => {
  it('each toast hides 3 seconds after it was shown, a later one with it', async () => {
    const chosen = deferred();
    installShell({
      read_config: () => null,
      select_notes_dir: () => chosen.promise,
      save_notes_dir: () => null,
    });
    const wrapper = await mountApp();
    await click(wrapper, folderButton);
    expect(toast(wrapper)).toEqual({ text: '正在打开目录选择...', visible: true, error: false });

    await advance(1000);
    chosen.resolve({ path: '/notes' });
    await advance(0);
    expect(toast(wrapper)).toEqual({ text: '目录已保存', visible: true, error: false });

    await advance(1999);
    expect(toast(wrapper).visible).toBe(true);
    await advance(1);
    expect(toast(wrapper)).toEqual({ text: '目录已保存', visible: false, error: false });
  });

  it('an error toast takes the error style', async () => {
    installShell({ read_config: () => null, select_notes_dir: () => { throw '打开目录对话框失败'; } });
    const wrapper = await mountApp();
    await click(wrapper, folderButton);
    expect(toast(wrapper)).toEqual({ text: '选择目录失败', visible: true, error: true });
    await advance(3000);
    expect(toast(wrapper).visible).toBe(false);
  });
});

describe('modal boxes', () => {
  it.each([
    ['the mini-program box', '.link-text', '.qrcode-img'],
    ['the customer-service box', '.contact-link', '.contact-text'],
  ])('%s opens from its link; a click inside keeps it, the overlay and × close it', async (_, link, inner) => {
    installShell({ read_config: () => null });
    const wrapper = await mountApp();
    expect(wrapper.find('.modal-overlay').exists()).toBe(false);

    await click(wrapper, link);
    expect(wrapper.find(inner).exists()).toBe(true);
    await click(wrapper, '.modal-content');
    await click(wrapper, '.modal-body');
    expect(wrapper.find('.modal-overlay').exists()).toBe(true);
    await click(wrapper, '.modal-overlay');
    expect(wrapper.find('.modal-overlay').exists()).toBe(false);

    await click(wrapper, link);
    await click(wrapper, '.modal-close');
    expect(wrapper.find('.modal-overlay').exists()).toBe(false);
  });
});

describe('copying the code', () => {
  const mountPaired = async (writeText) => {
    installShell({ read_config: () => null, bind_device: () => ({ code: 0 }) });
    Object.defineProperty(navigator, 'clipboard', { configurable: true, value: { writeText } });
    const wrapper = await mountApp();
    await pair(wrapper, 'QW12ER');
    return wrapper;
  };

  it('writes the shown code to the clipboard', async () => {
    const written = [];
    const wrapper = await mountPaired(async (text) => written.push(text));
    await click(wrapper, '.copy-btn');
    expect(written).toEqual(['QW12ER']);
    expect(toast(wrapper).text).toBe('配对码已复制');
    expect(logRows(wrapper).at(-1)).toEqual(['配对码已复制到剪贴板', 'info']);
  });

  it('a refused clipboard shows the error toast and no entry', async () => {
    const wrapper = await mountPaired(async () => {
      throw new Error('denied');
    });
    const before = logRows(wrapper).length;
    await click(wrapper, '.copy-btn');
    expect(toast(wrapper)).toMatchObject({ text: '复制失败', error: true });
    expect(logRows(wrapper)).toHaveLength(before);
    expect(console.error.mock.calls.map(([line]) => line)).toContain('Copy failed:');
  });
});
