// A small W3C WebDriver client for WebKitWebDriver: just the commands the window tests use.
import { spawn } from 'node:child_process';
import net from 'node:net';

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

export async function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Polls `probe` until it answers something truthy; fails with `what` after `timeoutMs`.
export async function waitFor(what, probe, timeoutMs = 15000) {
  const end = Date.now() + timeoutMs;
  let last;
  for (;;) {
    try {
      last = await probe();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what} (last: ${last})`);
    await sleep(100);
  }
}

// Starts WebKitWebDriver on a free port with the given environment; stop() ends it.
export async function startDriver(env) {
  const port = await freePort();
  const child = spawn('WebKitWebDriver', [`--port=${port}`], { env, stdio: ['ignore', 'ignore', 'inherit'] });
  const base = `http://127.0.0.1:${port}`;
  await waitFor('WebKitWebDriver', async () => (await fetch(`${base}/status`)).ok, 10000);
  return {
    base,
    stop() {
      child.kill('SIGTERM');
    },
  };
}

export class Session {
  static async start(driver, binary, args = ['--automation']) {
    const answer = await request(driver.base, 'POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args } } },
    });
    return new Session(driver.base, answer.sessionId);
  }

  constructor(base, id) {
    this.base = base;
    this.path = `/session/${id}`;
  }

  call(method, path, body) {
    return request(this.base, method, this.path + path, body);
  }

  async find(css) {
    const element = await this.call('POST', '/element', { using: 'css selector', value: css });
    return element[ELEMENT];
  }

  async findAll(css) {
    const elements = await this.call('POST', '/elements', { using: 'css selector', value: css });
    return elements.map((e) => e[ELEMENT]);
  }

  async click(css) {
    await this.call('POST', `/element/${await this.find(css)}/click`, {});
  }

  async type(css, text) {
    await this.call('POST', `/element/${await this.find(css)}/value`, { text });
  }

  async text(css) {
    return this.call('GET', `/element/${await this.find(css)}/text`);
  }

  async exists(css) {
    return (await this.findAll(css)).length > 0;
  }

  script(source, args = []) {
    return this.call('POST', '/execute/sync', { script: source, args });
  }

  title() {
    return this.call('GET', '/title');
  }

  // The run log as [message, type] pairs, oldest first.
  logs() {
    return this.script(`return [...document.querySelectorAll('.log-entry')].map((row) =>
      [row.querySelector('.log-message').textContent, row.classList[1]]);`);
  }

  async waitForLog(what, predicate, timeoutMs) {
    return waitFor(`log entry ${what}`, async () => (await this.logs()).find(([m]) => predicate(m)), timeoutMs);
  }

  async close() {
    await this.call('DELETE', '');
  }
}

async function request(base, method, path, body) {
  const response = await fetch(base + path, {
    method,
    headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const answer = await response.json();
  if (!response.ok) throw new Error(`${method} ${path}: ${JSON.stringify(answer.value)}`);
  return answer.value;
}
