// The page in a real browser: Debian's chromium, headless, driven by
// playwright-core, against the site served on 127.0.0.1 by the tests. What
// the page's terminal shows is read from xterm.js's buffer and compared with
// the native runner's frames, cell for cell, colours included.
//
// Most of a test is waiting on the page's real clock (a jingle is 5.3 s), so
// the tests run at once, each in a browser context of its own.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { find, openPage, palette, runnerRecords, screen, solidCells, start, waitForScreen, pagesAtOnce } from './browser.mjs';
import { nativeRunner, repoRoot, site } from './paths.mjs';
import { serve, sitePolicy } from '../../tools/serve-web.mjs';
import { screenshotLevel, size } from './screenshot.mjs';

const sameScreen = (a, b) => a.width === b.width && a.height === b.height &&
  a.rows.every((r, i) => r === b.rows[i]) && a.attrs.every((r, i) => r === b.attrs[i]);
const shown = ({ width, height, rows, attrs }) => ({ width, height, rows, attrs });

// The player's glyph and where the level's banner stands (the rules' cells).
const player = '\u263a';
const bannerRow = 17;
const startCell = { x: 15, y: 21 };
const banner = (s) => s.height === 31 && s.rows[bannerRow].includes('GET READY!');
const title = (s) => s.rows.some((r) => r.includes('Press Enter to start'));

// Counts what reaches WebAudio: every oscillator's type, pitch and the
// times it is started and stopped at. blocked: the browser keeps the page
// silent (its audio never leaves the suspended state).
function listenToAudio(blocked) {
  window.tones = [];
  const Context = window.AudioContext;
  if (blocked) {
    window.AudioContext = class extends Context {
      get state() { return 'suspended'; }
      resume() { return new Promise(() => {}); }
    };
  }
  const create = Context.prototype.createOscillator;
  Context.prototype.createOscillator = function () {
    const osc = create.call(this);
    const tone = {};
    const start = osc.start.bind(osc);
    const stop = osc.stop.bind(osc);
    osc.start = (t) => {
      Object.assign(tone, { type: osc.type, hz: osc.frequency.value, start: t });
      start(t);
    };
    osc.stop = (t) => {
      tone.stop = t;
      window.tones.push(tone);
      stop(t);
    };
    return osc;
  };
}

let env;
before(async () => { env = await start(); });
after(async () => { await env?.stop(); });

describe('the page', { concurrency: pagesAtOnce, timeout: 600000 }, () => {
  test('shows the runner\'s title screen, title and palette', async () => {
    const records = runnerRecords('');
    const expected = records.frames[0];
    const page = await openPage(env);
    const s = await waitForScreen(page, (s) => sameScreen(s, expected));
    assert.deepEqual(shown(s), shown(expected));
    assert.equal(await page.title(), records.titles[0]);
    // The terminal's colour n is console colour ansiColour(n).
    const theme = await page.evaluate(() => window.gobbla.term.options.theme);
    const ansiColour = (c) => (c & 0b1010) | ((c & 1) << 2) | ((c >> 2) & 1);
    const names = ['black', 'red', 'green', 'yellow', 'blue', 'magenta', 'cyan', 'white'];
    names.forEach((name, i) => {
      assert.equal(theme[name], palette[ansiColour(i)], name);
      assert.equal(theme[`bright${name[0].toUpperCase()}${name.slice(1)}`], palette[ansiColour(i + 8)], `bright ${name}`);
    });
    assert.deepEqual(page.errors, []);
  });

  test('replays a key script from the address: the screen at chosen moments is the runner\'s frame', async () => {
    // The title for a while first: the terminal changes its size after
    // showing something.
    const keys = '800 enter\n6300 up\n7800 left\n9800 down\n11800 right\n';
    // During the jingle, the first tick, and after each turn.
    const moments = [1300, 6075, 8100, 10300, 12800];
    const frames = runnerRecords(keys).frames;
    const page = await openPage(env, `?keys=${encodeURIComponent(keys)}&hold=${moments.join(',')}`);
    const seen = [];
    for (let i = 0; i < moments.length; i++) {
      await page.waitForFunction((n) => window.gobbla.test.held !== null && n >= 0, i, { timeout: 60000 });
      const t = await page.evaluate(() => window.gobbla.test.held);
      seen.push(t);
      // The frame the runner shows at the pause that starts at the same time.
      const expected = frames.find((f) => f.t === t && f.at.startsWith('sleep:'));
      assert.ok(expected, `the runner has no pause at ${t}`);
      assert.deepEqual(shown(await screen(page)), shown(expected), `at ${t}`);
      await page.evaluate(() => window.gobbla.release());
    }
    // Each the first pause at or after its moment: a tick is 150 ms.
    seen.forEach((t, i) => assert.ok(t >= moments[i] && t < moments[i] + 150, `held at ${t} for ${moments[i]}`));
    assert.deepEqual(page.errors, []);
  });

  test('Enter starts a level: GET READY!, the jingle\'s 33 tones through WebAudio, and an arrow key steers', async () => {
    const records = runnerRecords('0 enter\n');
    const jingle = records.beeps;
    const page = await openPage(env, '', listenToAudio);
    await waitForScreen(page, title);
    await page.keyboard.press('Enter');
    const level = await waitForScreen(page, banner);
    assert.ok(banner(level), 'no GET READY! banner');
    assert.deepEqual(find(level, player), startCell);

    // The banner goes when the jingle has ended.
    const playing = await waitForScreen(page, (s) => !banner(s));
    assert.ok(!banner(playing));
    const tones = await page.evaluate(() => window.tones);
    assert.equal(jingle.length, 33);
    assert.deepEqual(tones.map((t) => t.hz), jingle.map((b) => b.f));
    for (const [i, t] of tones.entries()) {
      assert.equal(t.type, 'square');
      assert.ok(Math.abs((t.stop - t.start) * 1000 - jingle[i].d) < 0.01, `tone ${i} lasts ${(t.stop - t.start) * 1000} ms`);
    }

    // Left by itself the player runs left along its row; the right arrow
    // turns it round.
    const before = find(await screen(page), player);
    assert.equal(before.y, startCell.y);
    assert.ok(before.x <= startCell.x);
    await page.keyboard.press('ArrowRight');
    const turned = await waitForScreen(page, (s) => { const p = find(s, player); return p && p.x > before.x + 1; });
    const after = find(turned, player);
    assert.equal(after.y, startCell.y);
    assert.ok(after.x > before.x + 1, `the player stays at ${after.x} after ${before.x}`);
    assert.equal(await page.evaluate(() => document.scrollingElement.scrollTop + document.scrollingElement.scrollLeft), 0);
    assert.deepEqual(page.errors, []);
  });

  test('with sound blocked the game is silent and keeps its time', async () => {
    const page = await openPage(env, '', listenToAudio, true);
    await page.addInitScript(() => {
      window.addEventListener('keydown', (e) => { window.pressedAt ??= e.timeStamp; }, true);
    });
    await page.reload();
    await waitForScreen(page, title);
    await page.keyboard.press('Enter');
    await waitForScreen(page, banner);
    // The jingle's 5275 ms, waited out in silence, on the page's own clock
    // (to the millisecond it may be coarsened to).
    await page.waitForFunction((row) => !window.gobbla.term.buffer.active.getLine(row).translateToString().includes('GET READY!'),
      bannerRow, { polling: 10, timeout: 60000 });
    const took = await page.evaluate(() => performance.now() - window.pressedAt);
    assert.ok(took >= 5274, `the jingle took ${took} ms`);
    const moved = await waitForScreen(page, (s) => { const p = find(s, player); return p && p.x < startCell.x; });
    assert.ok(find(moved, player).x < startCell.x, 'the player does not move');
    assert.deepEqual(await page.evaluate(() => window.tones), []);
    assert.deepEqual(page.errors, []);
  });

  // A game left to itself: the ghosts catch the player three times. What
  // local storage held before, the best score shown for it, what storage
  // must hold after ('=': the game's score), and the line the page ends
  // with: gobbla's own score line for that game's score s.
  for (const [name, stored, best, kept, ended] of [
    ['nothing a score can be read from', 'lots', '', '=',
      (s) => (s > 0 ? `Gobbla: score ${s}, a new best` : `Gobbla: score ${s}, best ${s}`)],
    ['a lower score', '5\n', 'best 5', '=',
      (s) => (s > 5 ? `Gobbla: score ${s}, a new best (the best was 5)` : `Gobbla: score ${s}, best 5`)],
    ['a higher score', '999999', 'best 999999', '999999', (s) => `Gobbla: score ${s}, best 999999`],
  ]) {
    test(`the best score survives a reload; before, storage held ${name}`, async () => {
      const page = await openPage(env);
      await page.evaluate((v) => localStorage.setItem('gobbla.best-score', v), stored);
      await page.reload();
      const line = () => page.evaluate(() => document.getElementById('line').textContent);
      // The best score is said before the title screen is drawn.
      await waitForScreen(page, title);
      assert.equal(await line(), best);
      await page.keyboard.press('Enter');
      const over = await waitForScreen(page, (s) => s.rows.some((r) => r.includes('Game Over!')), 120000);
      const score = Number(/Score: *(\d+)/.exec(over.rows.join('\n'))[1]);
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => document.getElementById('line').textContent.startsWith('Gobbla: score'));
      const after = kept === '=' ? String(score) : kept;
      assert.equal(await line(), `${ended(score)}Play again`);
      // The game played is handed to the page, its recording as gobbla
      // --record writes it: replayed, it reaches the same score (the
      // highest a frame shows: a score never falls).
      const game = await page.evaluate(() => window.gobbla.lastGame);
      assert.equal(game.score, score);
      assert.ok(game.recording.startsWith('# gobbla ') && game.recording.endsWith(' end\n'), game.recording);
      const shownScores = runnerRecords(game.recording).frames
        .map((f) => /Score: *(\d+)/.exec(f.rows.join('\n'))).filter(Boolean).map((m) => Number(m[1]));
      assert.equal(Math.max(...shownScores), score);
      assert.equal(await page.evaluate(() => localStorage.getItem('gobbla.best-score')), after);
      await page.reload();
      await waitForScreen(page, title);
      assert.equal(await line(), `best ${after}`);
      assert.deepEqual(page.errors, []);
    });
  }

  test('a best score that storage refuses is said not kept, with why', async () => {
    const page = await openPage(env, '', () => {
      Storage.prototype.setItem = () => { throw new DOMException('full', 'QuotaExceededError'); };
    });
    const line = () => page.evaluate(() => document.getElementById('line').textContent);
    await waitForScreen(page, title);
    assert.equal(await line(), '');
    await page.keyboard.press('Enter');
    const over = await waitForScreen(page, (s) => s.rows.some((r) => r.includes('Game Over!')), 120000);
    const score = Number(/Score: *(\d+)/.exec(over.rows.join('\n'))[1]);
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.getElementById('line').textContent.startsWith('Gobbla: score'));
    // Nothing kept before and nothing written: no best to tell of, and why.
    assert.equal(await line(),
      `Gobbla: score ${score} (the best score is not kept: the browser keeps no local storage here)Play again`);
    // The game was played all the same: the page has it.
    assert.equal((await page.evaluate(() => window.gobbla.lastGame)).score, score);
    assert.deepEqual(page.errors, []);
  });

  test('a replayed game keeps no best score: it was earned when it was recorded', async () => {
    const keys = '0 enter\n16000 enter\n';
    const end = runnerRecords(keys).frames.at(-1);
    const score = Number(/Score: *(\d+)/.exec(end.rows.join('\n'))[1]);
    const page = await openPage(env);
    await page.evaluate(() => localStorage.setItem('gobbla.best-score', '5'));
    await page.goto(`${env.url}?keys=${encodeURIComponent(keys)}`);
    await page.waitForFunction(() => document.getElementById('line').textContent.startsWith('Gobbla: score'), null, { timeout: 120000 });
    assert.equal(await page.evaluate(() => document.getElementById('line').textContent), `Gobbla: score ${score}Play`);
    assert.equal(await page.evaluate(() => localStorage.getItem('gobbla.best-score')), '5');
    // Nor is it a game played here, for the hall to be offered.
    assert.equal(await page.evaluate(() => window.gobbla.lastGame), null);
    assert.deepEqual(page.errors, []);
  });

  test('a bad key script in the address is refused as the runner refuses it', async () => {
    const keys = '0 enter\n800 lefft\n';
    const runner = spawnSync(nativeRunner[0], nativeRunner.slice(1), { input: keys });
    assert.equal(runner.status, 2);
    const why = /, (line 2: .*)\n$/.exec(runner.stderr.toString())[1];
    const page = await openPage(env, `?keys=${encodeURIComponent(keys)}`);
    await page.waitForFunction(() => document.getElementById('line').textContent !== '');
    const text = await page.evaluate(() => document.getElementById('line').textContent);
    assert.equal(text, `Gobbla cannot start: the key script in the address, ${why}Play`);
    assert.deepEqual(page.errors, []);
  });

  test('the README\'s picture of level 1 is made by a script', async () => {
    const file = join(mkdtempSync(join(tmpdir(), 'gobbla-picture-')), 'level.png');
    await screenshotLevel(env, file);
    const png = readFileSync(file);
    assert.ok(png.subarray(0, 8).equals(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])), 'not a PNG');
    // IHDR: width and height, big-endian, after the signature and the chunk's head.
    assert.deepEqual({ width: png.readUInt32BE(16), height: png.readUInt32BE(20) }, size);
    rmSync(file);
  });

  test('the demo page plays the cast in the console\'s palette', async () => {
    const page = await openPage(env, 'demo.html');
    await page.waitForSelector('.ap-term');
    const colours = await page.evaluate(() => {
      const style = getComputedStyle(document.querySelector('.asciinema-player-theme-console') ?? document.body);
      return Array.from({ length: 16 }, (_, i) => style.getPropertyValue(`--term-color-${i}`).trim());
    });
    const ansiColour = (c) => (c & 0b1010) | ((c & 1) << 2) | ((c >> 2) & 1);
    assert.deepEqual(colours, colours.map((_, i) => palette[ansiColour(i)]));
    await page.evaluate(() => window.player.play());
    await page.waitForFunction(() => document.querySelector('.ap-term').textContent.includes('Press Enter to start'),
      null, { timeout: 60000 });
    const elsewhere = await openPage(env, 'demo.html?cast=../../etc/passwd');
    assert.match(await elsewhere.evaluate(() => document.getElementById('line').textContent), /^cast= takes the name/);
    assert.deepEqual(page.errors, []);
  });
});

// What the page shows in its line.
const lineOf = (page) => page.evaluate(() => document.getElementById('line').textContent);
const waitForLine = (page, test, timeout = 60000) =>
  page.waitForFunction(test, null, { timeout }).then(() => lineOf(page));

// Whatever comes (keys, storage, sound, the window, the host's headers):
// the page keeps playing, or stops with words.
describe('the page, whatever comes', { concurrency: pagesAtOnce, timeout: 600000 }, () => {
  test('a sound that throws is a silent wait of its length, and the game goes on', async () => {
    const page = await openPage(env, '', () => {
      window.AudioContext = class extends window.AudioContext {
        createOscillator() { throw new DOMException('no oscillator here', 'NotSupportedError'); }
      };
      window.addEventListener('keydown', (e) => { window.pressedAt ??= e.timeStamp; }, true);
    });
    await waitForScreen(page, title);
    await page.keyboard.press('Enter');
    await waitForScreen(page, banner);
    await page.waitForFunction((row) => !window.gobbla.term.buffer.active.getLine(row).translateToString().includes('GET READY!'),
      bannerRow, { polling: 10, timeout: 60000 });
    const took = await page.evaluate(() => performance.now() - window.pressedAt);
    assert.ok(took >= 5274, `the jingle took ${took} ms`);
    const moved = await waitForScreen(page, (s) => { const p = find(s, player); return p && p.x < startCell.x; });
    assert.ok(find(moved, player).x < startCell.x, 'the player does not move');
    assert.doesNotMatch(await lineOf(page), /stopped/);
    assert.deepEqual(page.errors, []);
  });

  test('a paste of 11 MiB is kept to what a console buffers, and the game goes on', async () => {
    const page = await openPage(env);
    await waitForScreen(page, title);
    await page.evaluate(() => window.gobbla.term.paste('x'.repeat(11 << 20)));
    // A key leaves the title screen; the x's that follow are no keys of the game.
    const level = await waitForScreen(page, banner);
    assert.ok(banner(level), 'no level after the paste');
    const waiting = await page.evaluate(() => window.gobbla.typedBytes());
    assert.ok(waiting <= 4096, `${waiting} bytes typed wait`);
    // The game reads the x's a tick at a time (as the runner does) once the
    // jingle has ended: it plays on, its banner gone.
    const playing = await waitForScreen(page, (s) => !banner(s));
    assert.ok(!banner(playing), 'the jingle never ends');
    assert.ok(await page.evaluate(() => window.gobbla.typedBytes()) <= 4096);
    assert.doesNotMatch(await lineOf(page), /stopped/);
    assert.deepEqual(page.errors, []);
  });

  test('a key script of 600,000 keys in the address plays', async () => {
    // Keys far past the game's end, so the game is the enter's: a 1.2 MB address.
    const keys = `0 enter\n900000000${' 1'.repeat(600000)}\n`;
    const page = await openPage(env);
    await page.goto(`${env.url}?${new URLSearchParams({ keys })}`);
    const level = await waitForScreen(page, banner);
    assert.ok(banner(level), `no level: ${await lineOf(page)}`);
    assert.doesNotMatch(await lineOf(page), /stopped/);
    assert.deepEqual(page.errors, []);
  });

  // The address's key script is checked as the runner checks a script.
  for (const [name, keys] of [
    ['a NUL is refused', '0 enter\n5 a\0b\n'],
    ['a bad last line without its line end is left out, with the runner\'s warning', '0 enter\n5 lefft'],
  ]) {
    test(`in the address's key script, ${name}`, async () => {
      const runner = spawnSync(nativeRunner[0], [...nativeRunner.slice(1), '--frames', 'none'], { input: keys });
      const said = /^gobbla-headless: the key script on standard input, (.*)\n/.exec(runner.stderr.toString())[1];
      const page = await openPage(env, `?keys=${encodeURIComponent(keys)}`);
      const text = await waitForLine(page, () => document.getElementById('line').textContent !== '');
      if (runner.status === 2) {
        assert.equal(text, `Gobbla cannot start: the key script in the address, ${said}Play`);
      } else {
        assert.equal(runner.status, 0);
        assert.equal(text, `the key script in the address, ${said}`);
        await waitForScreen(page, banner);
      }
      assert.deepEqual(page.errors, []);
    });
  }

  // The page never scrolls: the game is scaled to the window, or a notice
  // says the window is too small.
  for (const [width, height, fits] of [[300, 40, false], [1, 1, false], [300, 120, true], [2000, 200, true]]) {
    test(`a ${width}x${height} window never scrolls`, async () => {
      const page = await openPage(env);
      await page.setViewportSize({ width, height });
      await waitForScreen(page, title);
      // The page fits the console to the window at its resize event, which
      // comes before the next animation frame.
      await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => done())));
      await page.evaluate(() => window.scrollTo(5000, 5000));
      const seen = await page.evaluate(() => {
        const e = document.scrollingElement;
        const box = document.querySelector('#console').getBoundingClientRect();
        return {
          scrolled: e.scrollTop + e.scrollLeft + window.scrollX + window.scrollY,
          over: Math.max(e.scrollWidth - innerWidth, e.scrollHeight - innerHeight),
          box: { left: box.left, top: box.top, right: box.right, bottom: box.bottom },
          shown: getComputedStyle(document.querySelector('#console')).visibility === 'visible',
        };
      });
      assert.equal(seen.scrolled, 0);
      assert.ok(seen.over <= 0, `the page is ${seen.over} px larger than the window`);
      assert.equal(seen.shown, fits);
      if (fits) {
        assert.ok(seen.box.left >= -0.5 && seen.box.top >= -0.5 && seen.box.right <= width + 0.5 &&
          seen.box.bottom <= height + 0.5, `the console at ${JSON.stringify(seen.box)}`);
      } else {
        assert.match(await lineOf(page), /too small/);
      }
      // Larger again: the game as before, its line back.
      await page.setViewportSize({ width: 800, height: 720 });
      await page.waitForFunction(() => getComputedStyle(document.querySelector('#console')).visibility === 'visible');
      assert.doesNotMatch(await lineOf(page), /too small/);
      assert.deepEqual(page.errors, []);
    });
  }

  // The site under a strict host's Content-Security-Policy: the one the
  // docs give plays as everywhere; one without 'wasm-unsafe-eval' or
  // without inline styles is said, in words.
  for (const [name, policy, expected] of [
    ['the documented policy', sitePolicy, null],
    ['no \'wasm-unsafe-eval\'', "default-src 'self'; style-src 'self' 'unsafe-inline'", /^Gobbla cannot start: .*'wasm-unsafe-eval'/],
    ['styles from files only', "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'", /'unsafe-inline'/],
  ]) {
    test(`under a host's Content-Security-Policy: ${name}`, async () => {
      const server = await serve(site, 0, { 'Content-Security-Policy': policy });
      try {
        const context = await env.browser.newContext({ viewport: { width: 800, height: 720 } });
        const page = await context.newPage();
        const errors = [];
        page.on('pageerror', (e) => errors.push(e.message));
        await page.goto(`http://127.0.0.1:${server.address().port}/`);
        if (expected) {
          assert.match(await waitForLine(page, () => document.getElementById('line').textContent !== ''), expected);
        } else {
          const first = runnerRecords('').frames[0];
          const s = await waitForScreen(page, (s) => sameScreen(s, first));
          assert.deepEqual(shown(s), shown(first));
          // The colours reach the screen: xterm.js's styles were taken.
          const { looked, wrong } = await solidCells(page, first);
          assert.ok(looked > 0);
          assert.deepEqual(wrong, []);
          assert.equal(await lineOf(page), '');
        }
        assert.deepEqual(errors, []);
        await context.close();
      } finally {
        await new Promise((done) => server.close(done));
      }
    });
  }

  // A cast the demo page cannot play is said in words, before the player
  // is given it.
  const header = (h) => JSON.stringify({ version: 2, width: 50, height: 25, ...h });
  for (const [name, body, said] of [
    ['missing.cast', null, /^no cast named missing\.cast/],
    ['empty.cast', '', /^empty\.cast is empty/],
    ['garbage.cast', 'GIF89a\u0000\u0001', /^garbage\.cast is not a cast/],
    ['v1.cast', '{"version": 1, "width": 50, "height": 25, "stdout": []}\n', /^v1\.cast is not a cast of version 2/],
    ['wide.cast', `${header({ width: 999999999 })}\n[0.5, "o", "x"]\n`, /^wide\.cast .*999999999 by 25/],
    ['flat.cast', `${header({ height: 0 })}\n[0.5, "o", "x"]\n`, /^flat\.cast .*50 by 0/],
    ['header-only.cast', `${header({})}\n`, /^header-only\.cast has no events/],
    ['bad-event.cast', `${header({})}\n[0.5, "o", "x"]\n[0.6, "o"\n`, /^bad-event\.cast is not a cast: line 3/],
  ]) {
    test(`the demo page says what is wrong with ${name}`, async () => {
      const context = await env.browser.newContext({ viewport: { width: 800, height: 720 } });
      if (body !== null) await context.route(`**/${name}`, (route) => route.fulfill({ status: 200, body }));
      const page = await context.newPage();
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      await page.goto(`${env.url}demo.html?cast=${name}`);
      const text = await waitForLine(page, () => document.getElementById('line').textContent !== '');
      assert.match(text, said);
      assert.ok(text.endsWith('Play Gobbla'), text);
      assert.equal(await page.evaluate(() => document.querySelector('.ap-term')), null, 'the player was given it');
      assert.deepEqual(errors, []);
      await context.close();
    });
  }
});
