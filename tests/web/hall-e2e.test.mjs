// The hall of fame end to end: the real gobbla-hall serving the built site
// with an SQLite file in a scratch folder, on 127.0.0.1. A game played on
// the game's page is put in the hall under a name, found on the hall page
// with the score the page showed, and played back on the demo page to the
// screen the native runner ends the same recording on.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium as playwright } from 'playwright-core';
import { patient, runnerRecords, slowMs, waitForScreen } from './browser.mjs';
import { chromium, hallServer, repoRoot, site } from './paths.mjs';

const missing = !existsSync(hallServer) ? `no ${hallServer} (tools/test.sh builds it where the hall's libraries are)`
  : !existsSync(join(site, 'hall.html')) ? `no site in ${site}: run tools/build-web.sh` : false;

// The console's palette by console colour, from its one table.
const palette = readFileSync(join(repoRoot, 'web/palette.txt'), 'utf8').split('\n')
  .filter((line) => /^[0-9]/.test(line)).map((line) => line.split(' ')[1]);

let hall;
let browser;
let scratch;

// Starts gobbla-hall on a port of its choosing; resolves to its address
// once it says where it serves.
function startHall() {
  scratch = mkdtempSync(join(tmpdir(), 'gobbla-hall-e2e-'));
  const child = spawn(hallServer, ['serve', '--listen', '127.0.0.1:0', '--database', join(scratch, 'hall.sqlite'),
    '--site', site], { stdio: ['ignore', 'ignore', 'pipe'] });
  let err = '';
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`gobbla-hall did not start in 30 s: ${err}`)), 30000);
    child.on('exit', (code) => reject(new Error(`gobbla-hall ended (${code}): ${err}`)));
    child.stderr.on('data', (b) => {
      err += b;
      const m = /serving (http:\/\/127\.0\.0\.1:\d+\/)/.exec(err);
      if (m) {
        clearTimeout(timer);
        resolve({ url: m[1], child, stderr: () => err });
      }
    });
  });
}

before(async () => {
  if (missing) return;
  hall = await startHall();
  browser = patient(await playwright.launch({
    executablePath: chromium(),
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  }));
});
after(async () => {
  await browser?.close();
  if (hall) {
    const ended = new Promise((done) => hall.child.once('exit', done));
    hall.child.kill('SIGTERM');
    let timer;
    await Promise.race([ended, new Promise((done) => { timer = setTimeout(done, 20000); })]);
    clearTimeout(timer);
    if (hall.child.exitCode === null) hall.child.kill('SIGKILL');
  }
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

// What asciinema-player shows: each row's text and each cell's text colour
// as a console colour (-1 where none is painted). The block elements it
// paints on its canvas, not as text, read as blanks.
function playerScreen(palette) {
  const index = new Map(palette.map((hex, i) => [hex, i]));
  const hexOf = (rgb) => `#${(rgb.match(/\d+/g) ?? []).slice(0, 3).map((v) => Number(v).toString(16).padStart(2, '0')).join('')}`;
  return [...document.querySelectorAll('pre.ap-term-text .ap-line')].map((line) => {
    const text = [];
    const colours = [];
    for (const span of line.children) {
      const at = Number(span.style.getPropertyValue('--offset'));
      const colour = index.get(hexOf(getComputedStyle(span).color)) ?? -1;
      [...span.textContent].forEach((c, i) => {
        text[at + i] = c;
        colours[at + i] = colour;
      });
    }
    return { text: Array.from(text, (c) => c ?? ' ').join(''), colours };
  });
}

describe('the hall of fame, end to end', { timeout: 240000 }, () => {
  test('a game played on the page, put in the hall, found on the hall page and played back to its last frame',
    { skip: missing }, async () => {
      const context = await browser.newContext({ viewport: { width: 800, height: 720 } });
      const page = await context.newPage();
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));

      // The game: the player left to itself until the ghosts have caught it.
      await page.goto(hall.url);
      await waitForScreen(page, (s) => s.rows.some((r) => r.includes('Press Enter to start')));
      await page.keyboard.press('Enter');
      await waitForScreen(page, (s) => s.rows.some((r) => r.includes('Game Over!')), 120000);
      await page.keyboard.press('Enter');
      await page.waitForSelector('#hall-name', { timeout: slowMs });
      const shown = Number(/^Gobbla: score (\d+)/.exec(await page.evaluate(() => document.getElementById('line').textContent))[1]);

      const name = 'E2E <tester> 🎮 שלום';
      await page.fill('#hall-name', name);
      await page.click('#hall-offer .hall-send');
      await page.waitForFunction(() => /In the hall|refused|busy|does not answer/.test(document.getElementById('hall-offer').textContent),
        null, { timeout: 90000 });
      const said = await page.evaluate(() => document.getElementById('hall-offer').textContent);
      assert.match(said, new RegExp(`^In the hall: rank 1, score ${shown}, level 1\\. See the hall`), hall.stderr());

      // The hall page, through the offer's link.
      await page.click('#hall-offer a');
      await page.waitForFunction(() => document.querySelectorAll('#hall tbody tr').length > 0, null, { timeout: 20000 });
      const row = await page.evaluate(() => [...document.querySelector('#hall tbody tr').cells].map((td) => td.textContent));
      assert.deepEqual(row.slice(0, 4), ['1', name, String(shown), '1']);
      const id = await page.evaluate(() => /^game-(\d+)$/.exec(document.querySelector('#hall tbody tr').id)[1]);

      // The demo page, through the row's link: the name and score above
      // the player, and the cast played to its end.
      await page.click('#hall tbody tr a');
      await page.waitForSelector('.ap-term', { timeout: 60000 });
      await page.waitForFunction(() => document.getElementById('about').textContent !== '');
      assert.equal(await page.evaluate(() => document.getElementById('about').textContent),
        `${name} · rank 1 · score ${shown} · level 1`);
      // The recording the hall keeps, run by the native runner: its frames,
      // centred on the cast's terminal as every terminal host centres the
      // console.
      const recording = await page.evaluate((u) => fetch(u).then((r) => r.text()), `api/games/${id}/recording`);
      const frames = runnerRecords(recording).frames;
      const last = frames.at(-1);
      assert.equal(Number(/Score: *(\d+)/.exec(last.rows.join('\n'))?.[1]), shown, 'the runner ends on another score');
      const cast = JSON.parse((await page.evaluate((u) => fetch(u).then((r) => r.text()), `api/games/${id}/cast`)).split('\n')[0]);
      const painted = (c) => c >= '\u2580' && c <= '\u259f';
      // Where the player's screen differs from a runner's frame ('' for
      // nowhere): each row's text, and each character's colour.
      const difference = (seen, frame) => {
        if (seen.length !== cast.height) return `${seen.length} rows, not ${cast.height}`;
        const left = Math.floor((cast.width - frame.width) / 2);
        const top = Math.floor((cast.height - frame.height) / 2);
        for (const [y, { text, colours }] of seen.entries()) {
          const row = [...(frame.rows[y - top] ?? '')];
          const expected = (' '.repeat(left) + row.map((c) => (painted(c) ? ' ' : c)).join('')).padEnd(cast.width);
          if (text !== expected) return `row ${y}: ${JSON.stringify(text)}, not ${JSON.stringify(expected)}`;
          for (const [x, c] of row.entries()) {
            const colour = parseInt(frame.attrs[y - top][2 * x + 1], 16);
            if (c !== ' ' && !painted(c) && colours[left + x] !== colour)
              return `the colour of ${c} at ${x},${y - top}: ${colours[left + x]}, not ${colour}`;
          }
        }
        return '';
      };
      // Waits until the player shows frame (it draws at its next animation
      // frames); returns the difference left after 20 s.
      const shows = async (frame) => {
        for (const until = Date.now() + 20000; ;) {
          const d = difference(await page.evaluate(playerScreen, palette), frame);
          if (d === '' || Date.now() > until) return d;
          await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
        }
      };

      // Played to its end: the runner's last frame.
      await page.evaluate(() => new Promise((done) => {
        window.player.addEventListener('ended', done);
        window.player.play().then(() => window.player.seek(window.player.getDuration()));
      }));
      assert.equal(await shows(last), '', 'at the end');
      // And at moments along the way, each halfway between two frames: the
      // frame before it.
      const changes = frames.filter((f, i) => i + 1 < frames.length && frames[i + 1].t > f.t + 20);
      for (const k of [1, 2, 3]) {
        const frame = changes[Math.floor((changes.length * k) / 4)];
        const next = frames.find((f) => f.t > frame.t);
        const ms = (frame.t + next.t) / 2;
        await page.evaluate((t) => window.player.seek(t), ms / 1000);
        assert.equal(await shows(frames.findLast((f) => f.t <= ms)), '', `at ${ms} ms`);
      }
      assert.deepEqual(errors, []);
      await context.close();
    });
});
