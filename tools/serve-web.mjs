// A static file server on 127.0.0.1 for the site (tools/play-web.sh, the
// browser tests): GET and HEAD of the files under one folder, nothing else,
// never a path outside it, no listing of folders.
//
//   node tools/serve-web.mjs FOLDER [PORT]    # PORT 0 or none: any free one
//
// Prints the address it serves on, as its first line on standard output.
import { createReadStream, statSync } from 'node:fs';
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

// Starts serving root; resolves to the server once it listens.
export function serve(root, port = 0) {
  const base = resolve(root);
  const server = createServer((req, res) => {
    if (req.method !== 'GET' && req.method !== 'HEAD') {
      res.writeHead(405, { Allow: 'GET, HEAD' }).end();
      return;
    }
    let path;
    try {
      path = decodeURIComponent(new URL(req.url, 'http://localhost').pathname);
    } catch {
      res.writeHead(400).end();
      return;
    }
    if (path.endsWith('/')) path += 'index.html';
    const file = resolve(join(base, path));
    let size = -1;
    try {
      const st = statSync(file);
      if (st.isFile()) size = st.size;
    } catch {
      // no such file
    }
    if ((file !== base && !file.startsWith(base + sep)) || size < 0 || path.includes('\0')) {
      res.writeHead(404, { 'Content-Type': 'text/plain; charset=utf-8' }).end('not found\n');
      return;
    }
    res.writeHead(200, {
      'Content-Type': types[extname(file)] ?? 'application/octet-stream',
      'Content-Length': size,
      'Cache-Control': 'no-cache',
    });
    if (req.method === 'HEAD') res.end();
    else createReadStream(file).pipe(res);
  });
  return new Promise((ok, fail) => {
    server.once('error', fail);
    server.listen(port, '127.0.0.1', () => ok(server));
  });
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const [root, port] = process.argv.slice(2);
  if (!root) {
    console.error('usage: node tools/serve-web.mjs FOLDER [PORT]');
    process.exit(2);
  }
  const wanted = Number(port ?? 0);
  if (!Number.isInteger(wanted) || wanted < 0 || wanted > 65535) {
    console.error(`serve-web: no such port '${port}'`);
    process.exit(2);
  }
  let server;
  try {
    server = await serve(root, wanted);
  } catch (e) {
    console.error(`serve-web: cannot serve on 127.0.0.1:${wanted}: ${e.code === 'EADDRINUSE' ? 'the port is taken' : e.message}`);
    process.exit(1);
  }
  console.log(`http://127.0.0.1:${server.address().port}/`);
  console.error('Open that address in a browser to play; Ctrl-C stops the server.');
}
