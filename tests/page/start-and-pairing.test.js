import { describe, expect, it } from 'vitest';
import { advance, callsOf, installShell, logRows, mountApp, pair, toast } from './fake-shell.js';

const NO_FOLDER = '未配置笔记目录，请点击“更改”按钮设置';

describe('start', () => {
  it('without a settings file: unpaired, no folder, no sync', async () => {
    const invoke = installShell({ read_config: () => null });
    const wrapper = await mountApp();
    await advance(10000);

    expect(logRows(wrapper)).toEqual([
      ['应用启动完成', 'success'],
      ['等待设备绑定...', 'warning'],
      [NO_FOLDER, 'warning'],
    ]);
    expect(wrapper.find('.log-time').text()).toBe('03:04:05');
    expect(wrapper.find('.status-text').text()).toBe('等待连接');
    expect(wrapper.find('.status-text').attributes('style')).toContain('var(--text-muted)');
    expect(wrapper.find('.bind-form').exists()).toBe(true);
    expect(wrapper.find('.unbind-btn').exists()).toBe(false);
    expect(wrapper.find('.current-directory-path').exists()).toBe(false);
    expect(callsOf(invoke, 'sync_notes')).toHaveLength(0);
  });

  it('with a stored pairing code: paired, but no polling while the folder comes back null', async () => {
    const invoke = installShell({ read_config: () => ({ pairing_code: 'XY98ZW', notes_dir: null }) });
    const wrapper = await mountApp();
    await advance(6000);

    expect(logRows(wrapper).slice(1)).toEqual([
      ['读取配置成功，配对码: XY98ZW', 'info'],
      [NO_FOLDER, 'warning'],
    ]);
    expect(wrapper.find('.status-text').text()).toBe('已连接');
    expect(wrapper.find('.status-text').attributes('style')).toContain('var(--success)');
    expect(wrapper.find('.pairing-code').text()).toBe('XY98ZW');
    expect(wrapper.find('.unbind-btn').exists()).toBe(true);
    expect(callsOf(invoke, 'sync_notes')).toHaveLength(0);
  });

  it('with a stored code and a folder: shows the folder untrimmed and polls', async () => {
    const invoke = installShell({
      read_config: () => ({ pairing_code: 'XY98ZW', notes_dir: ' /home/u/笔记 ' }),
      sync_notes: () => [],
    });
    const wrapper = await mountApp();
    expect(wrapper.find('.current-directory-path').element.textContent).toBe(' /home/u/笔记 ');
    expect(logRows(wrapper).slice(2, 5)).toEqual([
      ['笔记目录:  /home/u/笔记 ', 'info'],
      ['启动同步轮询（每2秒）', 'info'],
      ['[轮询] 检查中...', 'info'],
    ]);
    await advance(4000);
    expect(callsOf(invoke, 'sync_notes')).toHaveLength(3);
  });

  it.each([
    ['a blank folder', { pairing_code: '', notes_dir: '   ' }],
    ['no pairing code', { pairing_code: null, notes_dir: '/notes' }],
  ])('with %s: does not poll', async (_, config) => {
    const invoke = installShell({ read_config: () => config, sync_notes: () => [] });
    await mountApp();
    await advance(4000);
    expect(callsOf(invoke, 'sync_notes')).toHaveLength(0);
  });

  it('outside the desktop shell: a warning entry and the guard line on the console', async () => {
    const wrapper = await mountApp();
    const rows = logRows(wrapper);
    expect(rows).toHaveLength(2);
    expect(rows[1][1]).toBe('warning');
    expect(rows[1][0]).toContain('桌面客户端');
    expect(console.error.mock.calls[0][0]).toContain('"read_config"');
    expect(console.error.mock.calls[1][0]).toBe('Failed to read config:');
    expect(wrapper.find('.status-text').text()).toBe('等待连接');
  });

  it('when read_config fails: logs its error text unchanged', async () => {
    installShell({ read_config: () => { throw '读取配置文件失败: permission denied'; } });
    const wrapper = await mountApp();
    expect(logRows(wrapper)[1]).toEqual(['读取配置失败: 读取配置文件失败: permission denied', 'error']);
  });
});

describe('pairing-code field', () => {
  it('keeps only letters and digits, upper-cased, at most six', async () => {
    installShell({ read_config: () => null });
    const wrapper = await mountApp();
    const field = wrapper.find('.bind-form input');
    expect(field.attributes()).toMatchObject({ maxlength: '6', pattern: '[a-zA-Z0-9]{6}', type: 'text' });
    expect(field.attributes('required')).toBeUndefined();

    await field.setValue('ab-1 c');
    expect(field.element.value).toBe('AB1C');
    await field.setValue('a.b.c.d.e.f.g.h');
    expect(field.element.value).toBe('ABCDEF');
  });
});

describe('pairing', () => {
  const mountUnpaired = async (bind) => {
    const invoke = installShell({ read_config: () => null, bind_device: bind, sync_notes: () => [] });
    const wrapper = await mountApp();
    return { invoke, wrapper };
  };
  const bindError = (wrapper) => wrapper.find('.bind-form + .error');

  it('an empty field is reported and calls nothing', async () => {
    const { invoke, wrapper } = await mountUnpaired(() => ({ code: 0 }));
    await pair(wrapper, '');
    expect(logRows(wrapper).at(-1)).toEqual(['配对码格式错误：必须为6位', 'error']);
    expect(bindError(wrapper).text()).toBe('配对码必须为6位');
    expect(callsOf(invoke, 'bind_device')).toHaveLength(0);
  });

  it('success without a folder: paired, asks for a folder, no polling', async () => {
    const { invoke, wrapper } = await mountUnpaired(() => ({ code: 0, message: 'ok' }));
    await pair(wrapper, 'ab12cd');
    await advance(4000);

    expect(callsOf(invoke, 'bind_device')).toEqual([['bind_device', { pairingCode: 'AB12CD' }]]);
    expect(logRows(wrapper).slice(3)).toEqual([
      ['尝试绑定设备，配对码: AB12CD', 'info'],
      ['设备绑定成功', 'success'],
      ['请先设置笔记保存目录，然后开始同步', 'info'],
    ]);
    expect(toast(wrapper)).toMatchObject({ text: '绑定成功', error: false });
    expect(wrapper.find('.pairing-code').text()).toBe('AB12CD');
    expect(wrapper.find('.status-text').text()).toBe('已连接');
    expect(wrapper.find('.bind-form').exists()).toBe(false);
    expect(callsOf(invoke, 'sync_notes')).toHaveLength(0);
  });

  it.each([
    ['a refusal with a message', { code: 1, message: '配对码无效' }, '绑定失败: 配对码无效', '配对码无效'],
    ['a refusal without a message', { code: 2 }, '绑定失败: ', '绑定失败'],
    ['a text "0" code', { code: '0', message: '' }, '绑定失败: ', '绑定失败'],
  ])('%s stays unpaired and shows the reason', async (_, answer, entry, shown) => {
    const { wrapper } = await mountUnpaired(() => answer);
    await pair(wrapper);
    expect(logRows(wrapper).at(-1)).toEqual([entry, 'error']);
    expect(bindError(wrapper).text()).toBe(shown);
    expect(wrapper.find('.status-text').text()).toBe('等待连接');
  });

  it('a failed call shows the error text', async () => {
    const { wrapper } = await mountUnpaired(() => {
      throw '无法连接到服务器';
    });
    await pair(wrapper);
    expect(logRows(wrapper).at(-1)).toEqual(['绑定异常: 无法连接到服务器', 'error']);
    expect(bindError(wrapper).text()).toBe('绑定失败: 无法连接到服务器');
    expect(console.error.mock.calls.map(([line]) => line)).toContain('Bind error:');
  });

  it('a null answer counts as a failed call, shown with its kind', async () => {
    const { wrapper } = await mountUnpaired(() => null);
    await pair(wrapper);
    const [message, type] = logRows(wrapper).at(-1);
    expect(type).toBe('error');
    expect(message).toMatch(/^绑定异常: TypeError: /);
    expect(bindError(wrapper).text()).toMatch(/^绑定失败: TypeError: /);
  });

  it('a new attempt clears the previous error', async () => {
    let answer = { code: 1, message: '配对码无效' };
    const { wrapper } = await mountUnpaired(() => answer);
    await pair(wrapper);
    expect(bindError(wrapper).exists()).toBe(true);
    answer = { code: 0 };
    await pair(wrapper);
    expect(bindError(wrapper).exists()).toBe(false);
  });
});
