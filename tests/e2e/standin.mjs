// The stand-in notes service (memoquill-standin) on the port that the client under test was built for.
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import https from 'node:https';
import { once } from 'node:events';
import { waitFor } from './webdriver.mjs';

const { STANDIN_BIN, NOTES_SERVICE_ORIGIN, NOTES_TEST_CA_FILE } = process.env;

export async function startStandin({ seed = 'books' } = {}) {
  const origin = new URL(NOTES_SERVICE_ORIGIN);
  const child = spawn(STANDIN_BIN, ['--port', origin.port, '--seed', seed], { stdio: ['ignore', 'pipe', 'inherit'] });
  let output = '';
  child.stdout.on('data', (chunk) => (output += chunk));
  const exited = once(child, 'exit');
  await waitFor('the stand-in to listen', () => output.includes('listening on') || child.exitCode !== null);
  if (child.exitCode !== null) throw new Error(`memoquill-standin exited with ${child.exitCode}: ${output}`);
  const ca = readFileSync(NOTES_TEST_CA_FILE);

  function request(method, path, body) {
    return new Promise((resolve, reject) => {
      const req = https.request(new URL(path, origin), { method, ca }, (res) => {
        let text = '';
        res.setEncoding('utf8');
        res.on('data', (chunk) => (text += chunk));
        res.on('end', () => resolve(JSON.parse(text)));
      });
      req.on('error', reject);
      req.end(body === undefined ? undefined : JSON.stringify(body));
    });
  }

  const standin = {
    pairingCode: 'DEMO42',
    // The account's notes as the service hands them out.
    async notes() {
      return (await request('GET', `/api/client/notes?pairing_code=${standin.pairingCode}`)).data;
    },
    addNotes: (notes) => request('POST', '/control/notes', notes),
    // Counters and switches: {"pairing_code","notes","notes_requests","bind_requests",...}.
    state: () => request('GET', '/control/state'),
    async stop() {
      if (child.exitCode === null) {
        child.kill('SIGTERM');
        await exited;
      }
    },
  };
  return standin;
}
