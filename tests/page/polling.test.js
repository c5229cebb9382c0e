import { describe, expect, it } from 'vitest';
import {
  advance, callsOf, click, deferred, folderButton, installShell, logMessages, logRows, mountApp, pair,
} from './fake-shell.js';

const NETWORK_STOP = '[错误] 网络连接异常，已停止轮询，请检查网络后点击「刷新」重启';

// Paired through the form, then a folder chosen: polling starts.
async function polling(sync) {
  const invoke = installShell({
    read_config: () => null,
    bind_device: () => ({ code: 0 }),
    select_notes_dir: () => ({ path: '/home/u/笔记' }),
    save_notes_dir: () => null,
    sync_notes: sync,
  });
  const wrapper = await mountApp();
  await pair(wrapper);
  await click(wrapper, folderButton);
  return { invoke, wrapper, syncs: () => callsOf(invoke, 'sync_notes').length };
}

describe('polling', () => {
  it('choosing a folder while paired syncs at once, then every 2 seconds', async () => {
    let answer = [];
    const { wrapper, syncs } = await polling(() => answer);
    expect(syncs()).toBe(1);
    expect(logRows(wrapper).slice(-4)).toEqual([
      ['用户触发选择目录操作', 'info'],
      ['新笔记目录: /home/u/笔记', 'success'],
      ['启动同步轮询（每2秒）', 'info'],
      ['[轮询] 检查中...', 'info'],
    ]);

    answer = [{ id: 'a' }, { id: 'b' }, { id: 'c' }];
    await advance(2000);
    expect(syncs()).toBe(2);
    expect(logRows(wrapper).at(-1)).toEqual(['[下载] 成功获取 3 条新笔记', 'success']);
    await advance(4000);
    expect(syncs()).toBe(4);
  });

  it('a second folder choice adds no entry and no second timer', async () => {
    const { wrapper, syncs } = await polling(() => []);
    await click(wrapper, folderButton);
    expect(logMessages(wrapper).filter((m) => m.startsWith('启动同步轮询'))).toHaveLength(1);
    const before = syncs();
    await advance(2000);
    expect(syncs()).toBe(before + 1);
  });

  it('a tick does not wait for a sync that is still pending', async () => {
    const pending = [deferred(), deferred(), deferred()];
    let n = 0;
    const { wrapper, syncs } = await polling(() => pending[n++].promise);
    await advance(4000);
    expect(syncs()).toBe(3);
    expect(logMessages(wrapper).at(-1)).toBe('启动同步轮询（每2秒）');
    pending[2].resolve([{ id: 'x' }]);
    pending[0].resolve(null);
    await advance(0);
    expect(logMessages(wrapper).slice(-2)).toEqual(['[下载] 成功获取 1 条新笔记', '[轮询] 检查中...']);
  });

  it.each([
    ['the missing folder', '请先设置笔记保存目录', [['[警告] 请先设置笔记保存目录', 'warning']], true],
    ['a time-out', '网络请求超时(30秒)',
      [['[下载] 同步失败: 网络请求超时(30秒)', 'error'], [NETWORK_STOP, 'error']], false],
    ['no connection', '无法连接到服务器',
      [['[下载] 同步失败: 无法连接到服务器', 'error'], [NETWORK_STOP, 'error']], false],
    ['a service error', '服务器返回错误: HTTP 502',
      [['[下载] 同步失败: 服务器返回错误: HTTP 502', 'error']], true],
    ['an unpaired back end', '未绑定设备', [['[下载] 同步失败: 未绑定设备', 'error']], true],
  ])('a sync failing with %s', async (_, error, entries, goesOn) => {
    const { wrapper, syncs } = await polling(() => {
      throw error;
    });
    const rows = logRows(wrapper);
    expect(rows.slice(rows.findIndex(([m]) => m.startsWith('启动同步轮询')) + 1)).toEqual(entries);
    expect(console.error.mock.calls.map(([line]) => line)).toContain('Sync error:');
    await advance(4000);
    expect(syncs()).toBe(goesOn ? 3 : 1);
    if (goesOn) expect(logRows(wrapper).slice(-entries.length)).toEqual(entries);
  });

  it('a late network failure of an earlier sync stops polling started again', async () => {
    const first = deferred();
    let n = 0;
    const { wrapper, syncs } = await polling(() => (n++ === 0 ? first.promise : []));
    await advance(2000);
    first.reject('网络请求超时(30秒)');
    await advance(0);
    expect(logMessages(wrapper).at(-1)).toBe(NETWORK_STOP);
    const stopped = syncs();
    await advance(6000);
    expect(syncs()).toBe(stopped);

    await click(wrapper, folderButton);
    expect(syncs()).toBe(stopped + 1);
    await advance(2000);
    expect(syncs()).toBe(stopped + 2);
  });

  it('unmounting stops the timer', async () => {
    const { wrapper, syncs } = await polling(() => []);
    wrapper.unmount();
    const before = syncs();
    await advance(6000);
    expect(syncs()).toBe(before);
  });
});
