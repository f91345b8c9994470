// The development server (tools/serve-web.mjs) as tools/play-web.sh runs
// it: a process of its own, over a folder that holds a file it may not
// read. It answers each request with a status and keeps serving.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { chmodSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { request } from 'node:http';
import { brotliDecompressSync, gunzipSync } from 'node:zlib';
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
// A script worth compressing, and a picture that is compressed already.
const script = Buffer.from('const dots = [];\n'.repeat(2000));
writeFileSync(join(folder, 'game.js'), script);
const png = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, ...Array(100).fill(0)]);
writeFileSync(join(folder, 'icon.png'), png);
chmodSync(join(folder, 'game.js'), 0o644);
chmodSync(join(folder, 'icon.png'), 0o644);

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
// An answer as it comes, not decoded (fetch decodes): status, headers, bytes.
const raw = (path, headers = {}, method = 'GET') => new Promise((resolve, reject) => {
  const req = request(server.url + path, { method, headers, timeout: 20000 }, (res) => {
    const parts = [];
    res.on('data', (b) => parts.push(b));
    res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(parts) }));
  });
  req.on('timeout', () => req.destroy(new Error('no answer in 20 s')));
  req.on('error', reject);
  req.end();
});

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

  test('compresses what is worth it for a browser that takes it, and answers a known version with 304', async () => {
    for (const [accept, encoding, decode] of [
      ['gzip, deflate, br', 'br', brotliDecompressSync],
      ['gzip', 'gzip', gunzipSync],
      ['br;q=0, gzip;q=1', 'gzip', gunzipSync],
      ['', undefined, (b) => b],
      ['identity', undefined, (b) => b],
    ]) {
      const r = await raw('game.js', accept ? { 'Accept-Encoding': accept } : {});
      assert.equal(r.status, 200, accept);
      assert.equal(r.headers['content-encoding'], encoding, accept);
      assert.equal(r.headers.vary, 'Accept-Encoding');
      assert.equal(Number(r.headers['content-length']), r.body.length);
      assert.ok(decode(r.body).equals(script), `the script, decoded, for '${accept}'`);
      if (encoding) assert.ok(r.body.length < script.length / 10, `${encoding}: ${r.body.length} bytes`);
    }
    const picture = await raw('icon.png', { 'Accept-Encoding': 'br' });
    assert.equal(picture.headers['content-encoding'], undefined);
    assert.ok(picture.body.equals(png));
    const head = await raw('game.js', { 'Accept-Encoding': 'br' }, 'HEAD');
    assert.equal(head.headers['content-encoding'], 'br');
    assert.equal(head.body.length, 0);
    // A file that may not be read is refused before any compression.
    assert.equal((await raw('secret.html', { 'Accept-Encoding': 'br' })).status, 403);

    // Every answer revalidated: the version's tag, compressed or not, gets
    // 304 with no body; a changed file gets its new bytes.
    const plain = await raw('game.js');
    const squeezed = await raw('game.js', { 'Accept-Encoding': 'br' });
    assert.equal(plain.headers['cache-control'], 'no-cache');
    assert.ok(plain.headers.etag);
    for (const [tag, accept] of [[plain.headers.etag, ''], [squeezed.headers.etag, 'br'], [`"x", ${plain.headers.etag}`, 'gzip']]) {
      const again = await raw('game.js', { 'If-None-Match': tag, 'Accept-Encoding': accept });
      assert.equal(again.status, 304, tag);
      assert.equal(again.body.length, 0);
    }
    const longer = Buffer.concat([script, Buffer.from('// one more line\n')]);
    writeFileSync(join(folder, 'game.js'), longer);
    const changed = await raw('game.js', { 'If-None-Match': squeezed.headers.etag, 'Accept-Encoding': 'br' });
    assert.equal(changed.status, 200);
    assert.ok(brotliDecompressSync(changed.body).equals(longer));
  });
});
