// What the site's build makes of its files with node (web/CMakeLists.txt
// runs it):
//
//   node build-site.mjs page TEMPLATE OUT RUNNER...
//     The page, TEMPLATE with the program's title screen drawn into its
//     empty <pre id="first-screen">: the first frame RUNNER (the headless
//     runner for node, with its arguments) records with no keys, as text in
//     the palette's colours. It shows as soon as the page's HTML and styles
//     arrive, long before xterm.js and the program, which replace it.
//
//   node build-site.mjs worker SOURCE OUT SITE FILE...
//     The service worker: SOURCE after a first line that names the site's
//     files (FILE..., relative to SITE) and a version made of their
//     contents, so that any change to any file makes a new worker.
import { spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

function fail(why) {
  console.error(`build-site: ${why}`);
  process.exit(1);
}

// The first frame of the runner's records: its rows of text and of
// attributes (two hex digits a cell: background, then text colour).
function firstFrame(runner) {
  const r = spawnSync(runner[0], [...runner.slice(1), '--frames', 'all'], { input: '', maxBuffer: 1 << 26 });
  if (r.status !== 0) fail(`the runner failed: ${r.stderr}`);
  const lines = r.stdout.toString().split('\n');
  const at = lines.findIndex((l) => /^frame .* size=\d+x\d+ /.test(l));
  if (at < 0) fail('the runner recorded no frame');
  const height = Number(/size=\d+x(\d+) /.exec(lines[at])[1]);
  return { rows: lines.slice(at + 1, at + 1 + height), attrs: lines.slice(at + 1 + height, at + 1 + 2 * height) };
}

const escape = (s) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

// The frame as HTML: a run of cells of one attribute a span, its colours the
// palette's classes (palette.css), black and grey left to the page's own.
function html({ rows, attrs }) {
  return rows.map((row, y) => {
    const cells = [...row];
    let out = '';
    for (let x = 0; x < cells.length;) {
      const attr = attrs[y].slice(2 * x, 2 * x + 2);
      let end = x + 1;
      while (end < cells.length && attrs[y].slice(2 * end, 2 * end + 2) === attr) end++;
      const text = escape(cells.slice(x, end).join(''));
      const bg = parseInt(attr[0], 16);
      const fg = parseInt(attr[1], 16);
      const classes = [bg !== 0 ? `console-bg-${bg}` : '', fg !== 7 ? `console-fg-${fg}` : ''].filter((c) => c);
      out += classes.length ? `<span class="${classes.join(' ')}">${text}</span>` : text;
      x = end;
    }
    return out;
  }).join('\n');
}

// Called by the command line below and the offline test: the service
// worker's text for the files (names relative to the folder site) and the
// worker's own source.
export function worker(source, site, files) {
  const names = [...files].sort();
  const hash = createHash('sha256');
  for (const name of names) {
    hash.update(`${name}\0`);
    hash.update(createHash('sha256').update(readFileSync(join(site, name))).digest());
  }
  const version = hash.digest('hex').slice(0, 16);
  return `const site = ${JSON.stringify({ version, files: names })};\n${source}`;
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const [command, ...args] = process.argv.slice(2);
  if (command === 'page') {
    const [template, out, ...runner] = args;
    const page = readFileSync(template, 'utf8');
    const empty = /(<pre id="first-screen"[^>]*>)(<\/pre>)/;
    if (!empty.test(page)) fail(`${template} has no empty <pre id="first-screen">`);
    writeFileSync(out, page.replace(empty, (_, open, close) => open + html(firstFrame(runner)) + close));
  } else if (command === 'worker') {
    const [source, out, site, ...files] = args;
    writeFileSync(out, worker(readFileSync(source, 'utf8'), site, files));
  } else {
    fail('usage: node build-site.mjs page TEMPLATE OUT RUNNER... | worker SOURCE OUT SITE FILE...');
  }
}
