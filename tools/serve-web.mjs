// A static file server on 127.0.0.1 for the site (tools/play-web.sh, the
// browser tests): GET and HEAD of the files under one folder, nothing else,
// never a path outside it, no listing of folders. A file it cannot read is
// answered 403 (or 500 for another failure), with a line of text, and the
// server goes on. Text and WebAssembly go compressed (brotli, else gzip) to
// a browser that takes it, as a static host should send them: the page's
// load on a phone's network is mostly these bytes. Every answer is
// revalidated (no-cache, with an ETag): the site's names never change, so
// only the service worker (sw.js) may keep files for long.
//
//   node tools/serve-web.mjs FOLDER [PORT] [--csp POLICY]
//
// PORT 0 or none: any free one. --csp: every answer carries that
// Content-Security-Policy, as a strict static host's would (the tests try
// the page under one; docs/reliability.md says what a host must allow).
// Prints the address it serves on, as its first line on standard output.
import { createReadStream, openSync, closeSync, fstatSync, readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { extname, join, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { brotliCompress, constants as zlib, gzip } from 'node:zlib';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.cast': 'application/x-asciicast',
  '.txt': 'text/plain; charset=utf-8',
  '.webmanifest': 'application/manifest+json',
  '.json': 'application/json',
};
const compressible = new Set(['.html', '.js', '.css', '.wasm', '.svg', '.cast', '.txt', '.webmanifest', '.json']);

// Each file compressed once per version of it (its size and time), at
// brotli's best, as a host that compresses ahead of time sends it. Kept for
// the process's life: the site is a few files of under a megabyte.
const squeezers = {
  br: (bytes) => promisify(brotliCompress)(bytes, {
    params: { [zlib.BROTLI_PARAM_QUALITY]: 11, [zlib.BROTLI_PARAM_SIZE_HINT]: bytes.length },
  }),
  gzip: (bytes) => promisify(gzip)(bytes, { level: 9 }),
};
const squeezed = new Map();
// fd: the file, open; closed here.
function compressed(fd, file, tag, encoding) {
  const key = `${encoding} ${file} ${tag}`;
  try {
    if (!squeezed.has(key)) {
      const made = squeezers[encoding](readFileSync(fd));
      made.catch(() => squeezed.delete(key));
      squeezed.set(key, made);
    }
    return squeezed.get(key);
  } catch (e) {
    return Promise.reject(e);
  } finally {
    closeSync(fd);
  }
}

// The encoding to send for an Accept-Encoding header, or null.
function encodingFor(accepted = '') {
  const names = accepted.split(',').map((part) => {
    const [name, ...params] = part.trim().toLowerCase().split(';');
    const q = params.map((p) => /^\s*q=([0-9.]+)\s*$/.exec(p)).find((m) => m);
    return q && Number(q[1]) === 0 ? null : name.trim();
  });
  return ['br', 'gzip'].find((e) => names.includes(e)) ?? null;
}

// The policy a strict static host may send that still lets the page play:
// its own files only, its WebAssembly compiled, and the styles xterm.js and
// asciinema-player set on their own elements. docs/reliability.md explains
// each part.
export const sitePolicy = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; " +
  "style-src 'self' 'unsafe-inline'; object-src 'none'; base-uri 'none'; frame-ancestors 'none'";

// Starts serving root; resolves to the server once it listens. headers:
// sent with every answer.
export function serve(root, port = 0, headers = {}) {
  const base = resolve(root);
  const text = (res, status, body, more = {}) =>
    res.writeHead(status, { ...headers, 'Content-Type': 'text/plain; charset=utf-8', ...more }).end(body);
  // Addresses as long as a browser sends (chromium's reach 2 MiB): the
  // page's address may carry a whole key script.
  const server = createServer({ maxHeaderSize: 3 << 20 }, (req, res) => {
    if (req.method !== 'GET' && req.method !== 'HEAD') {
      text(res, 405, 'only GET and HEAD\n', { Allow: 'GET, HEAD' });
      return;
    }
    let path;
    try {
      path = decodeURIComponent(new URL(req.url, 'http://localhost').pathname);
    } catch {
      text(res, 400, 'bad address\n');
      return;
    }
    if (path.endsWith('/')) path += 'index.html';
    const file = resolve(join(base, path));
    if ((file !== base && !file.startsWith(base + sep)) || path.includes('\0')) {
      text(res, 404, 'not found\n');
      return;
    }
    // Opened before anything is answered: a file that cannot be read gets
    // a status that says so, not a 200 cut short.
    let fd;
    let size = -1;
    let mtime = 0;
    try {
      fd = openSync(file, 'r');
      const st = fstatSync(fd);
      if (st.isFile()) ({ size, mtimeMs: mtime } = st);
    } catch (e) {
      if (fd !== undefined) closeSync(fd);
      if (e.code === 'ENOENT' || e.code === 'ENOTDIR') text(res, 404, 'not found\n');
      else if (e.code === 'EACCES' || e.code === 'EPERM') text(res, 403, 'this file cannot be read\n');
      else text(res, 500, `this file cannot be read (${e.code ?? 'error'})\n`);
      return;
    }
    if (size < 0) {
      closeSync(fd);
      text(res, 404, 'not found\n');
      return;
    }
    const tag = `"${size.toString(36)}-${Math.floor(mtime).toString(36)}"`;
    const type = extname(file);
    const encoding = compressible.has(type) ? encodingFor(req.headers['accept-encoding']) : null;
    const etag = encoding ? `W/${tag}` : tag;
    const head = {
      ...headers,
      'Content-Type': types[type] ?? 'application/octet-stream',
      'Cache-Control': 'no-cache',
      ETag: etag,
      ...(compressible.has(type) ? { Vary: 'Accept-Encoding' } : {}),
    };
    const known = (req.headers['if-none-match'] ?? '').split(',').map((t) => t.trim().replace(/^W\//, ''));
    if (known.includes(tag) || known.includes('*')) {
      closeSync(fd);
      res.writeHead(304, head).end();
      return;
    }
    if (encoding) {
      compressed(fd, file, tag, encoding).then((body) => {
        res.writeHead(200, { ...head, 'Content-Encoding': encoding, 'Content-Length': body.length });
        res.end(req.method === 'HEAD' ? undefined : body);
      }, (e) => {
        const denied = e.code === 'EACCES' || e.code === 'EPERM';
        text(res, denied ? 403 : 500, denied ? 'this file cannot be read\n' : `this file cannot be read (${e.code ?? 'error'})\n`);
      });
      return;
    }
    res.writeHead(200, { ...head, 'Content-Length': size });
    if (req.method === 'HEAD') {
      closeSync(fd);
      res.end();
      return;
    }
    // A read that fails midway can no longer change the status: the
    // answer is cut off, so the browser sees it incomplete.
    const stream = createReadStream(null, { fd });
    stream.on('error', () => res.destroy());
    stream.pipe(res);
  });
  // A client that goes away midway is no fault of the server's.
  server.on('clientError', (e, socket) => socket.destroy());
  return new Promise((ok, fail) => {
    server.once('error', fail);
    server.listen(port, '127.0.0.1', () => ok(server));
  });
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2);
  const headers = {};
  const csp = args.indexOf('--csp');
  if (csp >= 0) {
    if (csp + 1 >= args.length) {
      console.error('serve-web: --csp needs a policy');
      process.exit(2);
    }
    headers['Content-Security-Policy'] = args.splice(csp, 2)[1];
  }
  const [root, port] = args;
  if (!root) {
    console.error('usage: node tools/serve-web.mjs FOLDER [PORT] [--csp POLICY]');
    process.exit(2);
  }
  const wanted = Number(port ?? 0);
  if (!Number.isInteger(wanted) || wanted < 0 || wanted > 65535) {
    console.error(`serve-web: no such port '${port}'`);
    process.exit(2);
  }
  let server;
  try {
    server = await serve(root, wanted, headers);
  } catch (e) {
    console.error(`serve-web: cannot serve on 127.0.0.1:${wanted}: ${e.code === 'EADDRINUSE' ? 'the port is taken' : e.message}`);
    process.exit(1);
  }
  console.log(`http://127.0.0.1:${server.address().port}/`);
  console.error('Open that address in a browser to play; Ctrl-C stops the server.');
}
