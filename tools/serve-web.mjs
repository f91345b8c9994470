// A static file server on 127.0.0.1 for the site (tools/play-web.sh, the
// browser tests): GET and HEAD of the files under one folder, nothing else,
// never a path outside it, no listing of folders. A file it cannot read is
// answered 403 (or 500 for another failure), with a line of text, and the
// server goes on.
//
//   node tools/serve-web.mjs FOLDER [PORT] [--csp POLICY]
//
// PORT 0 or none: any free one. --csp: every answer carries that
// Content-Security-Policy, as a strict static host's would (the tests try
// the page under one; docs/reliability.md says what a host must allow).
// Prints the address it serves on, as its first line on standard output.
import { createReadStream, openSync, closeSync, fstatSync } from 'node:fs';
import { createServer } from 'node:http';
import { extname, join, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.cast': 'application/x-asciicast',
  '.txt': 'text/plain; charset=utf-8',
};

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
    try {
      fd = openSync(file, 'r');
      const st = fstatSync(fd);
      if (st.isFile()) size = st.size;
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
    res.writeHead(200, {
      ...headers,
      'Content-Type': types[extname(file)] ?? 'application/octet-stream',
      'Content-Length': size,
      'Cache-Control': 'no-cache',
    });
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
