import { describe, expect, it } from 'vitest';
import {
  advance, callsOf, click, folderButton, installShell, logRows, mountApp, pair, toast,
} from './fake-shell.js';

const NO_FOLDER = '未配置笔记目录，请点击“更改”按钮设置';

describe('choosing the notes folder', () => {
  const mountWith = async (handlers) => {
    const invoke = installShell({ read_config: () => null, save_notes_dir: () => null, ...handlers });
    const wrapper = await mountApp();
    await click(wrapper, folderButton);
    return { invoke, wrapper };
  };

  it('stores and shows the chosen folder, without polling while unpaired', async () => {
    const { invoke, wrapper } = await mountWith({ select_notes_dir: () => ({ path: '/home/u/读书 笔记' }) });
    expect(callsOf(invoke, 'save_notes_dir')).toEqual([['save_notes_dir', { notesDir: '/home/u/读书 笔记' }]]);
    expect(wrapper.find('.current-directory-path').text()).toBe('/home/u/读书 笔记');
    expect(wrapper.find('.no-directory').exists()).toBe(false);
    expect(logRows(wrapper).slice(-2)).toEqual([
      ['用户触发选择目录操作', 'info'],
      ['新笔记目录: /home/u/读书 笔记', 'success'],
    ]);
    expect(toast(wrapper).text).toBe('目录已保存');
    expect(callsOf(invoke, 'sync_notes')).toHaveLength(0);
  });

  it.each([
    ['a closed dialog', null],
    ['an answer without a path', {}],
  ])('%s counts as cancelled', async (_, answer) => {
    const { invoke, wrapper } = await mountWith({ select_notes_dir: () => answer });
    expect(logRows(wrapper).at(-1)).toEqual(['用户取消选择目录', 'warning']);
    expect(toast(wrapper)).toEqual({ text: '已取消选择', visible: true, error: false });
    expect(callsOf(invoke, 'save_notes_dir')).toHaveLength(0);
    expect(wrapper.find('.no-directory').exists()).toBe(true);
  });

  it('a failing save comes after the new-folder entry and keeps the old folder', async () => {
    const { wrapper } = await mountWith({
      select_notes_dir: () => ({ path: '/notes' }),
      save_notes_dir: () => {
        throw '保存配置失败: disk full';
      },
    });
    expect(logRows(wrapper).slice(-2)).toEqual([
      ['新笔记目录: /notes', 'success'],
      ['选择目录失败: 保存配置失败: disk full', 'error'],
    ]);
    expect(toast(wrapper)).toMatchObject({ text: '选择目录失败', error: true });
    expect(wrapper.find('.no-directory').exists()).toBe(true);
    expect(console.error.mock.calls.map(([line]) => line)).toContain('Failed to select directory:');
  });
});

describe('unpairing', () => {
  // Paired, folder chosen, polling; the dialog answers with `answer`.
  async function pairedAndPolling(answer, handlers = {}) {
    const invoke = installShell({
      read_config: () => null,
      bind_device: () => ({ code: 0 }),
      select_notes_dir: () => ({ path: '/notes' }),
      save_notes_dir: () => null,
      sync_notes: () => [],
      unbind_device: () => null,
      'plugin:dialog|message': answer,
      ...handlers,
    });
    const wrapper = await mountApp();
    await pair(wrapper, 'AB12CD');
    await click(wrapper, folderButton);
    return { invoke, wrapper, syncs: () => callsOf(invoke, 'sync_notes').length };
  }

  it('confirmed: unpaired, empty form, no folder, polling stopped', async () => {
    const { invoke, wrapper, syncs } = await pairedAndPolling(() => 'Yes');
    await click(wrapper, '.unbind-btn');

    const [[, question]] = callsOf(invoke, 'plugin:dialog|message');
    expect(Object.entries(question)).toEqual([
      ['message', '确定要解绑设备吗？'],
      ['title', '确认'],
      ['kind', 'warning'],
      ['buttons', 'YesNo'],
    ]);
    expect(console.log).toHaveBeenCalledWith('cleanPairingCode 被调用');
    expect(logRows(wrapper).slice(-3)).toEqual([
      ['用户触发解绑操作', 'warning'],
      ['设备已解绑', 'success'],
      [NO_FOLDER, 'warning'],
    ]);
    expect(toast(wrapper).text).toBe('已解绑');
    expect(wrapper.find('.status-text').text()).toBe('等待连接');
    expect(wrapper.find('.bind-form input').element.value).toBe('');
    expect(wrapper.find('.no-directory').exists()).toBe(true);
    const before = syncs();
    await advance(6000);
    expect(syncs()).toBe(before);
  });

  it.each([
    ['declined', () => 'No'],
    ['a failing dialog', () => {
      throw 'dialog.message not allowed';
    }],
  ])('%s: everything stays as it was', async (_, answer) => {
    const { invoke, wrapper, syncs } = await pairedAndPolling(answer);
    const rows = logRows(wrapper);
    await click(wrapper, '.unbind-btn');
    expect(logRows(wrapper)).toEqual(rows);
    expect(callsOf(invoke, 'unbind_device')).toHaveLength(0);
    expect(wrapper.find('.pairing-code').text()).toBe('AB12CD');
    const before = syncs();
    await advance(2000);
    expect(syncs()).toBe(before + 1);
  });

  it('a failing dialog writes only its console line', async () => {
    const { wrapper } = await pairedAndPolling(() => {
      throw 'not allowed';
    });
    console.error.mockClear();
    await click(wrapper, '.unbind-btn');
    expect(console.error.mock.calls).toEqual([['Confirm dialog error:', 'not allowed']]);
  });

  it('a failing unbind leaves the page paired and polling', async () => {
    const { wrapper, syncs } = await pairedAndPolling(() => 'Yes', {
      unbind_device: () => {
        throw '保存配置失败: read-only';
      },
    });
    await click(wrapper, '.unbind-btn');
    expect(logRows(wrapper).at(-1)).toEqual(['解绑失败: 保存配置失败: read-only', 'error']);
    expect(toast(wrapper)).toMatchObject({ text: '解绑失败: 保存配置失败: read-only', error: true });
    expect(wrapper.find('.pairing-code').text()).toBe('AB12CD');
    const before = syncs();
    await advance(2000);
    expect(syncs()).toBe(before + 1);
  });
});
