// Figures of the page in Debian's headless chromium (docs/performance.md):
// the site's size, the time from loading the page to the title screen, the
// work per tick in the page and the bytes per tick written to xterm.js.
// Reports only; it never fails because of a figure.
//
//   node bench/web_page.mjs [ROUNDS]     # default 5; the site from tools/build-web.sh
//
// Work per tick, two ways, over 40 ticks of steady play (a game left to
// itself, from 1 s after the jingle): the game's own, from each wake of a
// tick's sleep to the next sleep (the wasm, the glue into the page and the
// bytes handed to term.write; the host's sleep is the page's setTimeout,
// watched here); and everything the page's main thread did meanwhile
// (chromium's TaskDuration: the game, xterm.js's parsing and drawing, the
// timers). Which renderer drew (WebGL, or the DOM) is said with them.
import { readFileSync, readdirSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { brotliCompressSync, constants as zlib, gzipSync } from 'node:zlib';
import { openPage, start } from '../tests/web/browser.mjs';
import { site } from '../tests/web/paths.mjs';

const rounds = Number(process.argv[2] ?? 5);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
// The page's clock counts in steps of 0.1 ms: a mean over many ticks, not a median.
const mean = (xs) => xs.reduce((s, x) => s + x, 0) / xs.length;
const range = (xs) => `${Math.min(...xs).toFixed(1)} to ${Math.max(...xs).toFixed(1)}`;

// ---- Size ---------------------------------------------------------------------

// What the first paint needs (the page with its picture of the title
// screen, and its style sheets), what the terminal's first cell needs
// besides (the scripts and the program), the demo page, and every file of
// the site (what the service worker keeps), gzipped and with brotli.
const firstPaint = ['index.html', 'xterm.css', 'palette.css', 'site.css', 'page.css'];
const page = [...firstPaint, 'xterm.js', 'game.js', 'game.wasm', 'page.js', 'addon-webgl.js', 'controls.js', 'manifest.webmanifest', 'gobbla.svg']
  .filter((name) => readdirSync(site).includes(name));
const demo = ['demo.html', 'demo.js', 'demo.css', 'palette.css', 'site.css', 'asciinema-player.min.js', 'asciinema-player.css', 'gobbla.svg', 'demo.cast'];
const whole = JSON.parse(/^const site = (.*);$/m.exec(readFileSync(join(site, 'sw.js'), 'utf8'))[1]).files.concat('sw.js');
const sized = (name) => {
  const bytes = readFileSync(join(site, name));
  return {
    name,
    bytes: bytes.length,
    gzipped: gzipSync(bytes, { level: 9 }).length,
    brotli: brotliCompressSync(bytes, { params: { [zlib.BROTLI_PARAM_QUALITY]: 11 } }).length,
  };
};
const kB = (n) => (n / 1024).toFixed(1);
console.log('file                       bytes    kB   gzipped kB   brotli kB');
for (const f of page.map(sized))
  console.log(`${f.name.padEnd(24)} ${String(f.bytes).padStart(8)} ${kB(f.bytes).padStart(6)} ${kB(f.gzipped).padStart(8)} ${kB(f.brotli).padStart(10)}`);
for (const [what, files] of [['the first paint', firstPaint], ['the game page', page], ['the demo page', demo], ['the whole site', whole]]) {
  const all = files.map(sized);
  const sum = (k) => all.reduce((s, f) => s + f[k], 0);
  console.log(`${what}: ${all.length} files, ${kB(sum('bytes'))} kB, gzipped ${kB(sum('gzipped'))} kB, brotli ${kB(sum('brotli'))} kB`);
}

// ---- In the browser -----------------------------------------------------------

// Every sleep of the game: when it was asked for and when it woke.
function watchSleeps() {
  window.sleeps = [];
  const setTimeoutBefore = window.setTimeout;
  window.setTimeout = function (fn, ms, ...rest) {
    if (typeof fn !== 'function' || !(ms >= 100)) return setTimeoutBefore.call(this, fn, ms, ...rest);
    const sleep = { asked: performance.now(), ms };
    window.sleeps.push(sleep);
    return setTimeoutBefore.call(this, (...a) => {
      sleep.woke = performance.now();
      fn(...a);
    }, ms, ...rest);
  };
}

const env = await start();
try {
  const toTitle = [];
  const work = [];
  const mainThread = [];
  const bytes = [];
  const renderers = new Set();
  const parts = { script: [], style: [], layout: [] };
  for (let r = 0; r < rounds; r++) {
    const p = await openPage(env, '', watchSleeps);
    // The page is loaded; the time from its navigation to the title, on its clock.
    toTitle.push(await p.evaluate(() => new Promise((done) => {
      const look = () => {
        const b = window.gobbla.term.buffer.active;
        for (let y = 0; y < window.gobbla.term.rows; y++)
          if (b.getLine(y).translateToString().includes('Press Enter to start')) return done(performance.now());
        requestAnimationFrame(look);
      };
      look();
    })));
    await p.evaluate(() => {
      window.written = [];
      const term = window.gobbla.term;
      const write = term.write.bind(term);
      term.write = (data, cb) => {
        window.written.push({ at: performance.now(), bytes: data.length });
        return write(data, cb);
      };
    });
    renderers.add(await p.evaluate(() => window.gobbla.renderer));
    const cdp = await p.context().newCDPSession(p);
    await cdp.send('Performance.enable');
    await p.keyboard.press('Enter');
    // 1 s into play, then 40 ticks.
    await p.waitForTimeout(5275 + 1000);
    const metrics = async () => Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
    const before = await metrics();
    const from = await p.evaluate(() => performance.now());
    await p.waitForTimeout(40 * 150);
    const after = await metrics();
    const to = await p.evaluate(() => performance.now());
    const { sleeps, written } = await p.evaluate(() => ({ sleeps: window.sleeps, written: window.written }));
    const ticks = sleeps.filter((s) => s.asked >= from && s.asked < to && s.ms >= 140);
    const spans = [];
    for (let i = 1; i < ticks.length; i++) spans.push(ticks[i].asked - ticks[i - 1].woke);
    work.push(mean(spans) * 1000);
    const perTick = (name) => ((after[name] - before[name]) * 1e6) / ticks.length;
    mainThread.push(perTick('TaskDuration'));
    parts.script.push(perTick('ScriptDuration'));
    parts.style.push(perTick('RecalcStyleDuration'));
    parts.layout.push(perTick('LayoutDuration'));
    bytes.push(written.filter((w) => w.at >= from && w.at < to).reduce((s, w) => s + w.bytes, 0) / ticks.length);
    await p.context().close();
  }
  console.log(`load to title screen: median ${median(toTitle).toFixed(0)} ms (${range(toTitle)}), ${rounds} loads`);
  console.log(`the game's work per tick (wake to next sleep): median ${median(work).toFixed(0)} µs (${range(work)})`);
  console.log(`drawn by: ${[...renderers].join(', ')}`);
  console.log(`the page's main thread per tick (chromium TaskDuration): median ${median(mainThread).toFixed(0)} µs (${range(mainThread)})`);
  for (const [name, xs] of Object.entries(parts)) console.log(`  of which ${name}: median ${median(xs).toFixed(0)} µs`);
  console.log(`bytes per tick to term.write: ${range(bytes)}`);
} finally {
  await env.stop();
}
