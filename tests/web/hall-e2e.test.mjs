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
import { runnerRecords, waitForScreen } from './browser.mjs';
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
  browser = await playwright.launch({
    executablePath: chromium(),
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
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
      await page.waitForSelector('#hall-name', { timeout: 30000 });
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
      await page.evaluate(() => new Promise((done) => {
        window.player.addEventListener('ended', done);
        window.player.play().then(() => window.player.seek(window.player.getDuration()));
      }));
      const seen = await page.evaluate(playerScreen, palette);

      // The runner's last frame of the recording the hall keeps, centred
      // on the cast's terminal as every terminal host centres the console.
      const recording = await (await fetch(`${hall.url}api/games/${id}/recording`)).text();
      const last = runnerRecords(recording).frames.at(-1);
      assert.equal(Number(/Score: *(\d+)/.exec(last.rows.join('\n'))?.[1]), shown, 'the runner ends on another score');
      const cast = JSON.parse((await (await fetch(`${hall.url}api/games/${id}/cast`)).text()).split('\n')[0]);
      assert.equal(seen.length, cast.height);
      const left = Math.floor((cast.width - last.width) / 2);
      const top = Math.floor((cast.height - last.height) / 2);
      const painted = (c) => c >= '\u2580' && c <= '\u259f';
      seen.forEach(({ text, colours }, y) => {
        const row = [...(last.rows[y - top] ?? '')];
        const expected = ' '.repeat(left) + row.map((c) => (painted(c) ? ' ' : c)).join('');
        assert.equal(text, expected.padEnd(cast.width), `row ${y}`);
        row.forEach((c, x) => {
          if (c === ' ' || painted(c)) return;
          assert.equal(colours[left + x], parseInt(last.attrs[y - top][2 * x + 1], 16), `the colour of ${c} at ${x},${y - top}`);
        });
      });
      assert.deepEqual(errors, []);
      await context.close();
    });
});
