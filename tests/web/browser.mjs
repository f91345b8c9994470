// What the browser tests share: the site served on 127.0.0.1, Debian's
// chromium driven by playwright-core, the page's terminal read cell by cell,
// and the native runner's records to compare it with.
import { spawnSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { availableParallelism } from 'node:os';
import { join } from 'node:path';
import { chromium as playwright } from 'playwright-core';
import { serve } from '../../tools/serve-web.mjs';
import { chromium, nativeRunner, repoRoot, site } from './paths.mjs';

// The site on a free port, and one headless chromium. Chromium's own traffic
// is switched off: this machine reaches nothing but its own addresses. Its
// GPU is SwiftShader's, on the processor: the page draws with WebGL and the
// browser composites on that GPU, as where there is a real one (without a
// GPU, --disable-gpu, the browser composites in software and reads every
// WebGL frame back, which is no machine's usual way).
// How many pages a suite opens at once: a page's load and its renderer's
// start take a core for a while (SwiftShader draws on the processor), so on
// two cores a dozen at once would each wait for the others; most of a
// test is the game's own clock, so a few more than the cores.
export const pagesAtOnce = Math.max(4, availableParallelism());

// What a page's wait may take on a busy machine: bounds against a hang, not
// a speed test (playwright's own 30 s is a slow machine's page load).
export const slowMs = 120000;

// The browser's contexts wait as long as a slow machine needs.
export function patient(browser) {
  const newContext = browser.newContext.bind(browser);
  browser.newContext = async (options) => {
    const context = await newContext(options);
    context.setDefaultTimeout(slowMs);
    context.setDefaultNavigationTimeout(slowMs);
    return context;
  };
  return browser;
}

// args: more of chromium's switches (a window's size and scale: playwright's
// emulated device scale leaves a WebGL canvas at its CSS size).
export async function start(args = []) {
  if (!existsSync(join(site, 'index.html'))) throw new Error(`no site in ${site}: run tools/build-web.sh`);
  const server = await serve(site);
  const browser = patient(await playwright.launch({
    executablePath: chromium(),
    args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', ...args],
  }));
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
export async function waitForScreen(page, test, timeoutMs = slowMs) {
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

// The console's palette by console colour, from its one table (the pictures
// are drawn in it too).
export const palette = readFileSync(join(repoRoot, 'web/palette.txt'), 'utf8').split('\n')
  .filter((line) => /^[0-9]/.test(line)).map((line) => line.split(' ')[1]);

// The page's picture of the terminal against a frame of the runner's, pixel
// by pixel in every cell of one colour: a full block (the maze's walls, the
// title's letters) is its text colour to its edges, a blank its
// background. Returns how many such cells were looked at, and the cells
// where a pixel is another colour (a seam between rows, a blurred edge),
// with the first such pixel and its colour. A blank next to a glyph of text
// is left out: a glyph may reach over its cell's edge. inset: device pixels
// at each side of a cell left out (where columns stand on fractions of a
// pixel, their edges are blended); tolerance: how far off a colour channel
// may be.
export async function solidCells(page, frame, { inset = 0, tolerance = 2 } = {}) {
  const shot = (await page.screenshot({ type: 'png' })).toString('base64');
  const at = await page.evaluate(() => ({
    ...document.querySelector('#console .xterm-screen').getBoundingClientRect().toJSON(),
    innerWidth,
  }));
  // Read in a blank page of its own: the site's policy may refuse a data:
  // image.
  const blank = await page.context().newPage();
  try {
    return await blank.evaluate(async ({ shot, frame, palette, inset, tolerance, at }) => {
      const image = new Image();
      image.src = `data:image/png;base64,${shot}`;
      await image.decode();
      const canvas = document.createElement('canvas');
      canvas.width = image.width;
      canvas.height = image.height;
      const context = canvas.getContext('2d', { willReadFrequently: true });
      context.drawImage(image, 0, 0);
      const { data } = context.getImageData(0, 0, image.width, image.height);
      const dpr = image.width / at.innerWidth;
      const cell = { width: (at.width * dpr) / frame.width, height: (at.height * dpr) / frame.height };
      const left = at.left * dpr;
      const top = at.top * dpr;
      const glyphs = frame.rows.map((row) => Array.from(row));
      const solid = (x, y) => !glyphs[y]?.[x] || glyphs[y][x] === ' ' || glyphs[y][x] === '\u2588';
      const rgb = (hex) => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
      let looked = 0;
      const wrong = [];
      glyphs.forEach((row, y) => {
        row.forEach((glyph, x) => {
          const attr = frame.attrs[y].slice(2 * x, 2 * x + 2);
          const colour = glyph === '\u2588' ? attr[1] : glyph === ' ' ? attr[0] : null;
          if (colour === null) return;
          if (glyph === ' ' && [-1, 0, 1].some((dy) => [-1, 0, 1].some((dx) => !solid(x + dx, y + dy)))) return;
          looked++;
          const want = rgb(palette[parseInt(colour, 16)]);
          // Every device pixel wholly inside the cell.
          const x0 = Math.ceil(left + x * cell.width - 0.01) + inset;
          const x1 = Math.floor(left + (x + 1) * cell.width + 0.01) - inset;
          const y0 = Math.ceil(top + y * cell.height - 0.01), y1 = Math.floor(top + (y + 1) * cell.height + 0.01);
          for (let py = y0; py < y1; py++) {
            for (let px = x0; px < x1; px++) {
              const i = (py * image.width + px) * 4;
              const got = [data[i], data[i + 1], data[i + 2]];
              if (got.some((v, c) => Math.abs(v - want[c]) > tolerance)) {
                wrong.push({ x, y, glyph, px, py, got, want });
                return;
              }
            }
          }
        });
      });
      return { looked, wrong, cell, dpr };
    }, { shot, frame, palette, inset, tolerance, at });
  } finally {
    await blank.close();
  }
}
