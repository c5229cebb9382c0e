// The page in the real window against the stand-in notes service: pairing, the folder dialog, notes
// arriving in the book files, unpairing through the confirmation question, and a lost connection.
// Run inside tools/xvfb-session.sh; ctest passes the programs and folders in the environment.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chooseFolder, findWindow, focusWindow, keys, screenshot, windowGone } from './desktop.mjs';
import { startStandin } from './standin.mjs';
import { Session, sleep, startDriver, waitFor } from './webdriver.mjs';

const { MEMOQUILL_BIN, SCREENSHOT_DIR } = process.env;
const shots = SCREENSHOT_DIR ?? path.join(os.tmpdir(), 'memoquill-e2e-screens');

const home = mkdtempSync(path.join(os.tmpdir(), 'memoquill-e2e-'));
const notesDir = path.join(home, '读书笔记');
let standin;
let driver;
let page;
let mainWindow;

// The window alone, or the whole screen while a native dialog is open beside it.
const shot = (name, { screen = false } = {}) => screenshot(shots, name, screen ? 'root' : mainWindow);
const messages = async () => (await page.logs()).map(([m]) => m);

before(async () => {
  mkdirSync(path.join(home, 'config'), { recursive: true });
  mkdirSync(notesDir);
  standin = await startStandin();
  driver = await startDriver({ ...process.env, HOME: home, XDG_CONFIG_HOME: path.join(home, 'config') });
  page = await Session.start(driver, MEMOQUILL_BIN);
  await page.waitForLog('the start flow', (m) => m === '未配置笔记目录，请点击“更改”按钮设置');
  mainWindow = await findWindow('岚知鹊笔记本');
});

after(async () => {
  await page?.close().catch(() => {});
  driver?.stop();
  await standin?.stop();
  rmSync(home, { recursive: true, force: true });
});

// Each note's block is in its book's file.
function assertWritten(notes) {
  for (const note of notes) {
    const file = path.join(notesDir, `${note.book_name.replace(/["*/:<>?\\|]/g, '_')}.md`);
    assert.ok(existsSync(file), `${file} exists`);
    const text = readFileSync(file, 'utf8');
    assert.ok(text.includes(`\n---\n日期: `), `${file} holds a block`);
    assert.ok(text.includes(`\n\n${note.content}\n`), `${file} holds note ${note.id}`);
  }
}

// The pairing-code field's value, set as a script would: without the page's input handler.
const setCode = (value) => page.script(`document.querySelector('.bind-form input').value = arguments[0];`, [value]);
const clearCode = () =>
  page.script(`const f = document.querySelector('.bind-form input'); f.value = ''; f.dispatchEvent(new Event('input'));`);

// The grey level (0 black, 1 white) of one pixel of a capture.
const greyAt = (file, [x, y]) =>
  Number(execFileSync('convert', [file, '-crop', `1x1+${Math.round(x)}+${Math.round(y)}`, '+repage', '-format', '%[fx:intensity]', 'info:'], { encoding: 'utf8' }));

// Syncs already under way may still log their outcome; after that the log stays as it is.
async function assertNoMoreSyncs(when) {
  await sleep(2500);
  const count = (await messages()).length;
  await sleep(4500);
  assert.equal((await messages()).length, count, `no sync ${when}`);
}

describe('the window', () => {
  it('is 480 by 750 and shows the unpaired start', async () => {
    const geometry = execFileSync('xdotool', ['getwindowgeometry', mainWindow], { encoding: 'utf8' });
    assert.match(geometry, /Geometry: 480x750/);
    assert.equal(await page.title(), '岚知鹊笔记本 - 桌面客户端');
    assert.equal(await page.text('.status-text'), '等待连接');
    assert.deepEqual((await page.logs()).map(([m, t]) => t), ['success', 'warning', 'warning']);
    shot('01-start-unpaired');
  });

  it('opens and closes the mini-program and customer-service boxes', async () => {
    await page.click('.link-text');
    await waitFor('the mini-program box', () => page.exists('.qrcode-img'));
    await sleep(300); // past the opening animation
    shot('01a-mini-program-box');
    await page.click('.modal-close');
    assert.ok(!(await page.exists('.modal-overlay')));

    await page.click('.contact-link');
    await waitFor('the customer-service box', () => page.exists('.contact-text'));
    await sleep(300);
    shot('01b-customer-service-box');
    await page.click('.modal-close');
    assert.ok(!(await page.exists('.modal-overlay')));
  });

  it('does not submit a code that the field itself refuses', async () => {
    const binds = (await standin.state()).bind_requests;
    assert.equal(typeof binds, 'number');
    const rows = (await messages()).length;
    await page.type('.bind-form input', 'ab12c');
    await page.click('.btn-primary');
    await setCode('AB-12C');
    await page.click('.btn-primary');
    await setCode('AB12CD7');
    await page.click('.btn-primary');
    await sleep(500);
    assert.equal((await messages()).length, rows, 'no log row');
    assert.equal((await standin.state()).bind_requests, binds, 'no bind request');
    assert.equal(await page.script(`return document.querySelector('.bind-form + .error')`), null);

    await clearCode();
    await page.type('.bind-form input', 'abc1234');
    assert.equal(await page.script(`return document.querySelector('.bind-form input').value`), 'ABC123');
    await clearCode();
  });

  it('refuses a wrong pairing code with the service message', async () => {
    await page.type('.bind-form input', 'zz9999');
    await page.click('.btn-primary');
    await waitFor('the refusal', () => page.exists('.bind-form + .error'));
    assert.ok((await messages()).some((m) => m.startsWith('绑定失败: ')));
    shot('02-bind-refused');
  });

  it('pairs with the accepted code', async () => {
    await page.script(`const f = document.querySelector('.bind-form input');
      f.value = ''; f.dispatchEvent(new Event('input'));`);
    await page.type('.bind-form input', standin.pairingCode.toLowerCase());
    await page.click('.btn-primary');
    await page.waitForLog('the pairing', (m) => m === '设备绑定成功');
    assert.equal(await page.text('.pairing-code'), standin.pairingCode);
    assert.equal(await page.text('.status-text'), '已连接');
    assert.equal((await messages()).at(-1), '请先设置笔记保存目录，然后开始同步');
    shot('03-paired-no-folder');
  });

  it('draws the dots of the info and alert icons', async () => {
    // Each icon enlarged to 96 px (4 px a unit of its 24-unit drawing): the dot, a segment 0.01
    // long, is a disc of 8 px with round line caps and nothing without them.
    for (const [name, css, dot, blank] of [
      ['info', '.pairing-hint svg', [12, 8], [12, 5]],
      ['alert', '.no-directory svg', [12, 16], [12, 19]],
    ]) {
      const box = await page.script(
        `const svg = document.querySelector(arguments[0]);
         svg.style.width = svg.style.height = '96px';
         svg.scrollIntoView({ block: 'center' });
         const r = svg.getBoundingClientRect();
         return [r.left, r.top];`,
        [css],
      );
      await sleep(200);
      const file = shot(`03a-${name}-icon-enlarged`);
      await page.script(`const svg = document.querySelector(arguments[0]); svg.style.width = svg.style.height = '';`, [css]);
      const at = ([x, y]) => [box[0] + 4 * x, box[1] + 4 * y];
      const ink = greyAt(file, at(dot));
      const paper = greyAt(file, at(blank));
      assert.ok(paper - ink > 0.15, `the ${name} icon's dot is drawn (grey ${ink} against ${paper})`);
    }
    await page.script('window.scrollTo(0, 0);');
  });

  it('takes the folder from the native dialog and writes the notes into the book files', async () => {
    const expected = await standin.notes();
    assert.ok(expected.length > 0, 'the stand-in holds sample notes');
    await page.click('.directory-section .log-action-btn');
    await chooseFolder(notesDir, { whenOpen: () => shot('04-folder-dialog', { screen: true }) });

    const arrived = await page.waitForLog('the notes', (m) => m.startsWith('[下载] 成功获取 '));
    assert.equal(arrived[0], `[下载] 成功获取 ${expected.length} 条新笔记`);
    assert.equal(await page.text('.current-directory-path'), notesDir);
    assertWritten(expected);
    await page.waitForLog('an idle sync', (m) => m === '[轮询] 检查中...');

    const later = { id: 'e2e-1', book_name: '新书', content: '新的笔记', created_at: '2024-05-01T09:30:00Z' };
    await standin.addNotes(later);
    await page.waitForLog('the later note', (m) => m === '[下载] 成功获取 1 条新笔记');
    assertWritten([later]);
    assert.match(readFileSync(path.join(notesDir, '新书.md'), 'utf8'), /^\n---\n日期: 20240501_093000Z\n\n新的笔记\n$/);
    shot('05-notes-arrived');
  });

  it('keeps the pairing when the question is answered No', async () => {
    await page.click('.unbind-btn');
    const question = await focusWindow('确认');
    shot('06-unpair-question', { screen: true });
    keys('Escape');
    await windowGone(question);
    await sleep(500);
    assert.equal(await page.text('.status-text'), '已连接');
    assert.ok(!(await messages()).includes('用户触发解绑操作'));
  });

  it('unpairs when the question is answered Yes, and stops polling', async () => {
    await page.click('.unbind-btn');
    const question = await focusWindow('确认');
    keys('alt+y');
    await windowGone(question);
    await page.waitForLog('the unpairing', (m) => m === '设备已解绑');
    assert.equal(await page.text('.status-text'), '等待连接');
    assert.ok(await page.exists('.bind-form'));
    assert.ok(!(await page.exists('.current-directory-path')));
    await assertNoMoreSyncs('after unpairing');
    shot('07-unpaired-again');
  });

  it('stops polling when the service cannot be reached', async () => {
    await page.type('.bind-form input', standin.pairingCode);
    await page.click('.btn-primary');
    await page.waitForLog('the second pairing', (m) => m === '设备绑定成功');
    await page.click('.directory-section .log-action-btn');
    await chooseFolder(notesDir);
    await page.waitForLog('polling', (m) => m === '[轮询] 检查中...');
    await standin.stop();

    const stop = '[错误] 网络连接异常，已停止轮询，请检查网络后点击「刷新」重启';
    await page.waitForLog('the stop', (m) => m === stop, 40000);
    const rows = await page.logs();
    assert.ok(rows.some(([m, t]) => m === '[下载] 同步失败: 无法连接到服务器' && t === 'error'));
    await assertNoMoreSyncs('after the stop');
    shot('08-connection-lost');
  });
});
