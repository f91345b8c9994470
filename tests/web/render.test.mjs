// The page's picture and keys in Debian's headless chromium (WebGL there is
// SwiftShader's, on the processor): the terminal's pixels against the
// native runner's frames, every key a console passes reaching the game, and
// a hidden page holding the game. The page is hidden by its document's own
// visibility, overridden before the page's script runs (a headless tab is
// never hidden), with the visibilitychange a browser sends.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, runnerRecords, screen, solidCells, start, waitForScreen, pagesAtOnce } from './browser.mjs';

const shown = ({ width, height, rows, attrs }) => ({ width, height, rows, attrs });
const title = (s) => s.rows.some((r) => r.includes('Press Enter to start'));
const banner = (s) => s.height === 31 && s.rows[17].includes('GET READY!');
const lineOf = (page) => page.evaluate(() => document.getElementById('line').textContent);

// The title for a moment, then level 1 steered.
const keys = '500 enter\n6000 right\n7500 up\n8200 right\n';
// Level 1 under its banner, during the jingle.
const level = { keys: '500 enter\n', moment: 1500 };

// A browser without WebGL (or whose context cannot be made).
function noWebgl() {
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
    return /webgl/.test(kind) ? null : getContext.call(this, kind, ...rest);
  };
}

// The document's visibility, as the test sets it (window.hide(hidden)).
function visibility() {
  let hidden = false;
  Object.defineProperty(Document.prototype, 'hidden', { configurable: true, get: () => hidden });
  Object.defineProperty(Document.prototype, 'visibilityState', { configurable: true, get: () => (hidden ? 'hidden' : 'visible') });
  window.hide = (h) => {
    hidden = h;
    document.dispatchEvent(new Event('visibilitychange'));
  };
}

// Each piece the host takes of what was typed, as text.
function watchTaken() {
  const typed = window.gobbla.typed;
  const shift = typed.shift;
  window.taken = [];
  typed.shift = function () {
    const piece = shift.call(this);
    window.taken.push(new TextDecoder().decode(piece.bytes));
    return piece;
  };
}

// viewport null: the window's own size (and scale).
async function open(env, path, { viewport, init = null }) {
  const context = await env.browser.newContext({ viewport });
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  if (init) await page.addInitScript(init);
  await page.goto(env.url + path);
  return page;
}

// Drawn, not only parsed: two animation frames.
const drawn = (page) => page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));

let env;
before(async () => { env = await start(); });
after(async () => { await env?.stop(); });

describe('the page\'s picture', { concurrency: pagesAtOnce, timeout: 600000 }, () => {
  const records = runnerRecords(level.keys);
  const titleFrame = records.frames[0];
  // Other scales than 1 are chromium's own (a browser each): playwright's
  // emulated one leaves a WebGL canvas at its CSS size, stretched.
  for (const [width, height, dpr, renderer] of [
    [1280, 720, 1, 'webgl'],
    [390, 844, 1, 'webgl'],
    [600, 900, 3, 'webgl'],
    [1001, 701, 1.5, 'webgl'],
    [1280, 720, 1, 'dom'],
    [600, 900, 2, 'dom'],
  ]) {
    test(`${width}x${height} at ${dpr} device pixels a pixel, drawn by ${renderer}: every block fills its cell`, async (t) => {
      const init = renderer === 'dom' ? noWebgl : null;
      let viewport = { width, height };
      let browser = env;
      if (dpr !== 1) {
        browser = await start([`--force-device-scale-factor=${dpr}`, `--window-size=${width},${height}`]);
        t.after(() => browser.stop());
        viewport = null;
      }
      for (const [what, path, frame] of [
        ['the title', '', () => titleFrame],
        ['level 1', `?keys=${encodeURIComponent(level.keys)}&hold=${level.moment}`, (t) => records.frames.find((f) => f.t === t && f.at.startsWith('sleep:'))],
      ]) {
        const page = await open(browser, path, { viewport, init });
        assert.equal(await page.evaluate(() => devicePixelRatio), dpr);
        let expected;
        if (path) {
          await page.waitForFunction(() => window.gobbla.test.held !== null, null, { timeout: 60000 });
          expected = frame(await page.evaluate(() => window.gobbla.test.held));
        } else {
          expected = frame();
          await waitForScreen(page, (s) => title(s));
        }
        await drawn(page);
        // Cell by cell, the runner's; pixel by pixel, no seam.
        assert.deepEqual(shown(await screen(page)), shown(expected), what);
        assert.equal(await page.evaluate(() => window.gobbla.renderer), renderer);
        // The DOM renderer's columns are as wide as the font's letters, to
        // a fraction of a pixel: their edges are blended. Its rows stand on
        // whole pixels.
        const { looked, wrong, cell } = await solidCells(page, expected, renderer === 'dom' ? { inset: 1 } : {});
        assert.ok(looked > 500, `${looked} cells looked at`);
        assert.deepEqual(wrong.slice(0, 3), [], `${what}: ${wrong.length} of ${looked} cells of ${cell.width}x${cell.height} device pixels`);
        // Inside the window, and as large as whole pixels let it be: at
        // least 80% of it one way.
        const box = await page.evaluate(() => document.querySelector('#console .xterm-screen').getBoundingClientRect().toJSON());
        const stage = await page.evaluate(() => document.getElementById('stage').getBoundingClientRect().toJSON());
        assert.ok(box.left >= stage.left && box.top >= stage.top && box.right <= stage.right && box.bottom <= stage.bottom &&
          Math.max(box.width / stage.width, box.height / stage.height) >= 0.8, `the console is ${box.width}x${box.height} in ${stage.width}x${stage.height}`);
        assert.deepEqual(page.errors, []);
        await page.context().close();
      }
    });
  }
});

describe('a lost WebGL context', { timeout: 120000 }, () => {
  test('leaves the DOM to draw, without seams', async () => {
    const expected = runnerRecords('').frames[0];
    const page = await open(env, '', { viewport: { width: 1280, height: 720 } });
    await waitForScreen(page, title);
    assert.equal(await page.evaluate(() => window.gobbla.renderer), 'webgl');
    // Lost for good: never restored. xterm.js waits 3 s for a restore.
    await page.evaluate(() => {
      for (const canvas of document.querySelectorAll('#console canvas')) canvas.getContext('webgl2')?.getExtension('WEBGL_lose_context')?.loseContext();
    });
    await page.waitForFunction(() => window.gobbla.renderer === 'dom', null, { timeout: 20000 });
    await drawn(page);
    assert.deepEqual(shown(await screen(page)), shown(expected));
    const { looked, wrong } = await solidCells(page, expected, { inset: 1 });
    assert.ok(looked > 500);
    assert.deepEqual(wrong.slice(0, 3), []);
    // And the game goes on.
    await page.keyboard.press('Enter');
    assert.ok(banner(await waitForScreen(page, banner)));
    assert.deepEqual(page.errors, []);
  });
});

describe('keys and visibility', { concurrency: pagesAtOnce, timeout: 600000 }, () => {
  test('Space leaves the title screen', async () => {
    const page = await open(env, '', { viewport: { width: 800, height: 720 } });
    await waitForScreen(page, title);
    await page.keyboard.press('Space');
    assert.ok(banner(await waitForScreen(page, banner)), 'Space does not start the game');
    assert.deepEqual(page.errors, []);
  });

  test('every key a console passes reaches the game, and the page never scrolls', async () => {
    const page = await open(env, '', { viewport: { width: 800, height: 720 } });
    await waitForScreen(page, title);
    await page.evaluate(watchTaken);
    await page.keyboard.press('Enter');
    await waitForScreen(page, banner);
    // What each key types, as xterm's keyboard sends it (an arrow's in
    // either cursor mode).
    const cases = [
      ['Space', [' ']], ['Escape', ['\x1b']], ['a', ['a']], ['z', ['z']], ['0', ['0']], ['9', ['9']],
      ['Enter', ['\r']], ['ArrowUp', ['\x1b[A', '\x1bOA']], ['ArrowDown', ['\x1b[B', '\x1bOB']],
      ['ArrowRight', ['\x1b[C', '\x1bOC']], ['ArrowLeft', ['\x1b[D', '\x1bOD']],
      ['Shift+H', ['H']], ['Shift+K', ['K']], ['Shift+M', ['M']], ['Shift+P', ['P']],
    ];
    for (const [key, bytes] of cases) {
      const before = await page.evaluate(() => window.taken.length);
      await page.keyboard.press(key);
      // The game reads a key a tick: the host takes it within a few.
      await page.waitForFunction((n) => window.taken.length > n, before, { timeout: 10000 });
      const got = await page.evaluate((n) => window.taken.slice(n).join(''), before);
      assert.ok(bytes.includes(got), `${key} typed ${JSON.stringify(got)}`);
    }
    const scrolled = await page.evaluate(() => document.scrollingElement.scrollTop + document.scrollingElement.scrollLeft + scrollX + scrollY);
    assert.equal(scrolled, 0);
    assert.deepEqual(page.errors, []);
  });

  test('a hidden page holds a replay; shown, a key goes on and the frames are those of a run never hidden', async () => {
    const moments = [6500, 8000];
    const records = runnerRecords(keys);
    const page = await open(env, `?keys=${encodeURIComponent(keys)}&hold=${moments.join(',')}`, { viewport: { width: 800, height: 720 }, init: visibility });
    await page.waitForFunction(() => window.gobbla.test.held !== null, null, { timeout: 60000 });
    const first = await page.evaluate(() => window.gobbla.test.held);
    const at = (t) => shown(records.frames.find((f) => f.t === t && f.at.startsWith('sleep:')));
    assert.deepEqual(shown(await screen(page)), at(first));
    // Hidden while the game pauses: it stays in that pause.
    await page.evaluate(() => {
      window.hide(true);
      window.released = performance.now();
      window.gobbla.release();
    });
    await page.waitForFunction(() => /Paused/.test(document.getElementById('line').textContent), null, { timeout: 10000 });
    await page.waitForTimeout(700);  // nothing to wait on: a held game does nothing
    assert.deepEqual(shown(await screen(page)), at(first));
    // Shown, still held until a key.
    await page.evaluate(() => window.hide(false));
    assert.match(await lineOf(page), /Paused: a key or a tap goes on/);
    assert.equal(await page.evaluate(() => window.gobbla.test.held), null);
    const heldFor = await page.evaluate(() => { window.shownAt = performance.now(); return window.shownAt - window.released; });
    await page.keyboard.press('x');
    await page.waitForFunction(() => window.gobbla.test.held !== null, null, { timeout: 60000 });
    const second = await page.evaluate(() => window.gobbla.test.held);
    assert.ok(second >= moments[1] && second < moments[1] + 150, `held at ${second}`);
    assert.deepEqual(shown(await screen(page)), at(second));
    // The game's time between the two moments took as long on the page's
    // clock, the hold left out.
    const took = await page.evaluate(() => performance.now() - window.shownAt);
    assert.ok(took >= second - first - 30, `${second - first} ms of the game in ${took} ms after a hold of ${heldFor} ms`);
    assert.doesNotMatch(await lineOf(page), /Paused/);
    assert.deepEqual(page.errors, []);
  });

  test('a hidden page holds the game: the key or tap that goes on is not the game\'s', async () => {
    for (const how of ['key', 'tap']) {
      const page = await open(env, '', { viewport: { width: 800, height: 720 }, init: visibility });
      await waitForScreen(page, title);
      await page.evaluate(watchTaken);
      await page.evaluate(() => window.hide(true));
      await page.waitForFunction(() => /Paused/.test(document.getElementById('line').textContent), null, { timeout: 10000 });
      await page.evaluate(() => window.hide(false));
      if (how === 'key') await page.keyboard.press('Space');
      else await page.mouse.click(400, 300);
      await page.waitForFunction(() => !/Paused/.test(document.getElementById('line').textContent), null, { timeout: 10000 });
      // Then the next key is the game's, and leaves the title.
      await page.keyboard.press('Enter');
      await waitForScreen(page, banner);
      assert.deepEqual(await page.evaluate(() => window.taken), ['\r'], how);
      assert.deepEqual(page.errors, []);
      await page.context().close();
    }
  });
});
