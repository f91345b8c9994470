// What the browser tests share: the site served on 127.0.0.1, Debian's
// chromium driven by playwright-core, the page's terminal read cell by cell,
// and the native runner's records to compare it with.
import { spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { chromium as playwright } from 'playwright-core';
import { serve } from '../../tools/serve-web.mjs';
import { chromium, nativeRunner, site } from './paths.mjs';

// The site on a free port, and one headless chromium. Chromium's own traffic
// is switched off: this machine reaches nothing but its own addresses.
export async function start() {
  if (!existsSync(join(site, 'index.html'))) throw new Error(`no site in ${site}: run tools/build-web.sh`);
  const server = await serve(site);
  const browser = await playwright.launch({
    executablePath: chromium(),
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    browser,
    async stop() {
      await browser.close();
      await new Promise((done) => server.close(done));
    },
  };
}

// A page of its own (a context of its own: its own local storage), whose
// script errors fail the test that reads them.
export async function openPage(env, path = '', init = null, arg = undefined) {
  const context = await env.browser.newContext({ viewport: { width: 800, height: 720 } });
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  if (init) await page.addInitScript(init, arg);
  await page.goto(env.url + path);
  return page;
}

// What the page's terminal shows, as the runner prints a frame: rows of
// text, and rows of two hex digits a cell (background, text colour), in
// console colours. The terminal's colours are ANSI's (bit 0 red), the
// console's have bit 0 blue: swapped back as the screen writer swapped them.
export function screen(page) {
  return page.evaluate(() => {
    const ansiColour = (c) => (c & 0b1010) | ((c & 1) << 2) | ((c >> 2) & 1);
    const term = window.gobbla.term;
    const buffer = term.buffer.active;
    const rows = [];
    const attrs = [];
    for (let y = 0; y < term.rows; y++) {
      const line = buffer.getLine(buffer.viewportY + y);
      let text = '';
      let attr = '';
      for (let x = 0; x < term.cols; x++) {
        const cell = line.getCell(x);
        text += cell.getChars() || ' ';
        const fg = cell.isFgDefault() ? 7 : cell.isFgPalette() ? ansiColour(cell.getFgColor()) : -1;
        const bg = cell.isBgDefault() ? 0 : cell.isBgPalette() ? ansiColour(cell.getBgColor()) : -1;
        attr += (bg < 0 ? '?' : bg.toString(16)) + (fg < 0 ? '?' : fg.toString(16));
      }
      rows.push(text);
      attrs.push(attr);
    }
    return { width: term.cols, height: term.rows, rows, attrs };
  });
}

// Waits until the page's terminal shows what test() accepts; returns that
// screen, or the last one seen once timeoutMs have passed.
export async function waitForScreen(page, test, timeoutMs = 60000) {
  const until = Date.now() + timeoutMs;
  for (;;) {
    const s = await screen(page);
    if (test(s) || Date.now() > until) return s;
    await page.waitForTimeout(50);
  }
}

// The native runner's records for a key script: titles, beeps, frames.
export function runnerRecords(keys, args = []) {
  const r = spawnSync(nativeRunner[0], [...nativeRunner.slice(1), '--frames', 'all', ...args], {
    input: keys,
    maxBuffer: 1 << 30,
  });
  if (r.status !== 0) throw new Error(`runner: ${r.stderr}`);
  const lines = r.stdout.toString().split('\n');
  const out = { titles: [], beeps: [], frames: [] };
  for (let i = 0; i < lines.length; i++) {
    const l = lines[i];
    let m;
    if ((m = /^title (.*)$/.exec(l))) out.titles.push(m[1]);
    else if ((m = /^beep t=(\d+) f=(\d+) d=(\d+)$/.exec(l))) out.beeps.push({ t: +m[1], f: +m[2], d: +m[3] });
    else if ((m = /^frame t=(\d+) at=(\S+) size=(\d+)x(\d+) /.exec(l))) {
      const height = +m[4];
      out.frames.push({
        t: +m[1],
        at: m[2],
        width: +m[3],
        height,
        rows: lines.slice(i + 1, i + 1 + height),
        attrs: lines.slice(i + 1 + height, i + 1 + 2 * height),
      });
      i += 2 * height;
    }
  }
  return out;
}

// The cell a glyph stands in, or null.
export function find(s, glyph) {
  for (let y = 0; y < s.rows.length; y++) {
    const x = s.rows[y].indexOf(glyph);
    if (x >= 0) return { x, y };
  }
  return null;
}
