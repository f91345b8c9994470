// The development server (tools/serve-web.mjs) as tools/play-web.sh runs
// it: a process of its own, over a folder that holds a file it may not
// read. It answers each request with a status and keeps serving.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { chmodSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { repoRoot } from './paths.mjs';

// The folder, open to everyone but for secret.html. Root reads any file, so
// as root the server runs as nobody.
const folder = mkdtempSync(join(tmpdir(), 'gobbla-serve-'));
chmodSync(folder, 0o755);
writeFileSync(join(folder, 'index.html'), '<p>hello</p>\n');
chmodSync(join(folder, 'index.html'), 0o644);
writeFileSync(join(folder, 'secret.html'), '<p>not for you</p>\n');
chmodSync(join(folder, 'secret.html'), 0o000);

// Starts the server with args; resolves to its address and the process.
function startServer(args = []) {
  const asNobody = process.getuid?.() === 0 ? { uid: 65534, gid: 65534 } : {};
  const child = spawn(process.execPath, [join(repoRoot, 'tools/serve-web.mjs'), folder, '0', ...args],
    { ...asNobody, stdio: ['ignore', 'pipe', 'pipe'] });
  let err = '';
  child.stderr.on('data', (b) => { err += b; });
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`the server did not start in 20 s: ${err}`)), 20000);
    child.on('exit', (code) => reject(new Error(`the server ended (${code}): ${err}`)));
    child.stdout.once('data', (b) => {
      clearTimeout(timer);
      resolve({ url: b.toString().trim(), child, stderr: () => err });
    });
  });
}

let server;
before(async () => { server = await startServer(); });
after(() => {
  server?.child.kill();
  rmSync(folder, { recursive: true, force: true });
});

const get = (path, init) => fetch(server.url + path, { ...init, signal: AbortSignal.timeout(20000) });

describe('the development server', () => {
  test('answers a file it may not read with 403 and words, and keeps serving', async () => {
    const refused = await get('secret.html');
    assert.equal(refused.status, 403);
    assert.match(await refused.text(), /cannot be read/);
    // A second time, and the rest as before: the process is still there.
    assert.equal((await get('secret.html')).status, 403);
    const page = await get('');
    assert.equal(page.status, 200);
    assert.equal(await page.text(), '<p>hello</p>\n');
    assert.equal(server.child.exitCode, null, server.stderr());
  });

  test('keeps its 404 and 405', async () => {
    for (const [path, init, status] of [
      ['missing.html', {}, 404],
      ['../../etc/passwd', {}, 404],
      ['%2e%2e/%2e%2e/etc/passwd', {}, 404],
      ['index.html', { method: 'POST', body: 'x' }, 405],
      ['secret.html', { method: 'DELETE' }, 405],
    ]) {
      const r = await get(path, init);
      assert.equal(r.status, status, `${init.method ?? 'GET'} ${path}`);
      await r.arrayBuffer();
    }
    assert.equal((await get('index.html', { method: 'HEAD' })).status, 200);
  });
});
