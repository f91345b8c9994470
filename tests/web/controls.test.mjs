// The page's controls in a real browser (Debian's chromium, headless): what
// the page says of its keys, its mute switch, a touch screen's swipes, taps
// and pad, a gamepad, the layout on a phone held either way, and the line a
// first game ends with. Each test has a browser context of its own; most
// of one is waiting on the page's clock (the jingle is 5.3 s), so they run
// at once.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { find, screen, start, waitForScreen, pagesAtOnce } from './browser.mjs';

const player = '\u263a';
const bannerRow = 17;
const startCell = { x: 15, y: 21 };
const banner = (s) => s.height === 31 && s.rows[bannerRow].includes('GET READY!');
const title = (s) => s.rows.some((r) => r.includes('Press Enter to start'));
const playerAt = async (page) => find(await screen(page), player);
// Once the jingle is over the player runs left along its row by itself.
const running = (page) => waitForScreen(page, (s) => { const p = find(s, player); return p && p.x < startCell.x; });
const turnedRight = (page, from) => waitForScreen(page, (s) => { const p = find(s, player); return p && p.x > from.x + 1; });
const lineOf = (page) => page.evaluate(() => document.getElementById('line').textContent);

// A page in a context of its own (its own storage), with optional device
// options (a phone's) and a script run before the page's.
async function open(options = {}, init = null) {
  const context = await env.browser.newContext({ viewport: { width: 1280, height: 720 }, ...options });
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  if (init) await page.addInitScript(init);
  await page.goto(env.url);
  return page;
}
const phone = (width, height) => ({ viewport: { width, height }, hasTouch: true, isMobile: true });

// What the terminal hands the program, as typed (before the host decodes it).
const recordTyped = (page) => page.evaluate(() => {
  window.typedData = [];
  window.gobbla.term.onData((d) => window.typedData.push(d));
});
const typedData = (page) => page.evaluate(() => window.typedData);

// WCAG's contrast of two sRGB colours given as rgb(r, g, b).
function contrast(a, b) {
  const luminance = (css) => {
    const [r, g, b] = css.match(/\d+(\.\d+)?/g).slice(0, 3).map(Number).map((v) => {
      const c = v / 255;
      return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

let env;
before(async () => { env = await start(); });
after(async () => { await env?.stop(); });

describe('the page\'s controls', { concurrency: pagesAtOnce, timeout: 600000 }, () => {
  test('the page says how to play, links the demo page and credits the game, all readable', async () => {
    const page = await open();
    await waitForScreen(page, title);
    const help = await page.evaluate(() => document.getElementById('help').innerText);
    assert.match(help, /arrow keys/);
    assert.match(help, /capital H, K, M, P \(up, left, right, down\)/);
    assert.match(help, /gamepad/);
    assert.match(help, /Quarzfeld/);
    assert.match(help, /Mute/);
    const demo = await page.evaluate(() => document.querySelector('#help a[href="demo.html"]')?.href);
    assert.ok(demo, 'no link to the demo page');
    assert.equal((await page.request.get(demo)).status(), 200);
    // Every piece of the page's own text at 4.5:1 or more on the page's black.
    const colours = await page.evaluate(() => {
      const background = getComputedStyle(document.body).backgroundColor;
      return [...document.querySelectorAll('#help p, #help a, #help label, #line')]
        .map((e) => ({ text: e.textContent.trim().slice(0, 30), colour: getComputedStyle(e).color, background }));
    });
    for (const { text, colour, background } of colours)
      assert.ok(contrast(colour, background) >= 4.5, `"${text}": ${colour} on ${background}`);
    // The line: at the game, in a size to read.
    const { line, box, size } = await page.evaluate(() => ({
      line: document.getElementById('line').getBoundingClientRect().toJSON(),
      box: document.getElementById('console').getBoundingClientRect().toJSON(),
      size: parseFloat(getComputedStyle(document.getElementById('line')).fontSize),
    }));
    assert.ok(size >= 18, `the line's text is ${size} px`);
    const gap = Math.max(line.left - box.right, box.left - line.right, line.top - box.bottom, box.top - line.bottom);
    assert.ok(gap <= 32, `the line is ${gap} px from the game`);
    assert.deepEqual(page.errors, []);
  });

  test('muted, the jingle is silent and as long, and the switch holds across a reload', async () => {
    const page = await open({}, () => {
      window.tones = 0;
      const create = AudioContext.prototype.createOscillator;
      AudioContext.prototype.createOscillator = function () {
        window.tones++;
        return create.call(this);
      };
      window.addEventListener('keydown', (e) => { window.pressedAt ??= e.timeStamp; }, true);
    });
    await waitForScreen(page, title);
    assert.equal(await page.isChecked('#mute'), false);
    await page.click('#mute');
    await page.reload();
    await waitForScreen(page, title);
    assert.equal(await page.isChecked('#mute'), true);
    await page.keyboard.press('Enter');
    await waitForScreen(page, banner);
    await page.waitForFunction((row) => !window.gobbla.term.buffer.active.getLine(row).translateToString().includes('GET READY!'),
      bannerRow, { polling: 10, timeout: 60000 });
    // The jingle's 5275 ms, waited out in silence.
    const took = await page.evaluate(() => performance.now() - window.pressedAt);
    assert.ok(took >= 5274, `the jingle took ${took} ms`);
    assert.equal(await page.evaluate(() => window.tones), 0);
    await running(page);
    // Switched back, it stays so.
    await page.click('#mute');
    await page.reload();
    await waitForScreen(page, title);
    assert.equal(await page.isChecked('#mute'), false);
    assert.deepEqual(page.errors, []);
  });

  test('on a touch screen a tap is a key, a swipe and the pad steer, and no keyboard pops up', async () => {
    const page = await open(phone(390, 844));
    await waitForScreen(page, title);
    await recordTyped(page);
    assert.equal(await page.getAttribute('.xterm-helper-textarea', 'inputmode'), 'none');
    assert.ok(await page.isVisible('#pad'), 'no pad on a touch screen');
    const box = await page.evaluate(() => document.getElementById('console').getBoundingClientRect().toJSON());
    const middle = { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };
    await page.touchscreen.tap(middle.x, middle.y);
    await waitForScreen(page, banner);
    assert.deepEqual(await typedData(page), ['\r']);
    const from = find(await running(page), player);

    // A swipe to the right, in steps as a finger goes: one right arrow,
    // however far it goes.
    const cdp = await page.context().newCDPSession(page);
    const touch = (type, points) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points });
    await touch('touchStart', [{ x: middle.x - 100, y: middle.y }]);
    for (let dx = 10; dx <= 200; dx += 10) await touch('touchMove', [{ x: middle.x - 100 + dx, y: middle.y + 3 }]);
    await touch('touchEnd', []);
    const turned = await turnedRight(page, from);
    assert.ok(find(turned, player).x > from.x + 1, 'the swipe does not turn the player');
    assert.deepEqual((await typedData(page)).slice(1), ['\x1b[C']);

    // The pad's left arrow turns it back.
    const right = await playerAt(page);
    await page.tap('#pad [data-key="left"]');
    const back = await waitForScreen(page, (s) => { const p = find(s, player); return p && p.x < right.x - 1; });
    assert.ok(find(back, player).x < right.x - 1, 'the pad does not turn the player');
    assert.deepEqual((await typedData(page)).slice(2), ['\x1b[D']);
    assert.deepEqual(page.errors, []);
  });

  test('a gamepad\'s button is a key and its d-pad steers, a press held one press', async () => {
    // A standard pad of 17 buttons and 4 axes, set by the test.
    const page = await open({}, () => {
      window.pad = { index: 0, connected: true, mapping: 'standard', axes: [0, 0, 0, 0],
        buttons: Array.from({ length: 17 }, () => ({ pressed: false, value: 0 })) };
      navigator.getGamepads = () => [window.pad, null, null, null];
    });
    const set = (button, pressed) => page.evaluate(([b, p]) => {
      window.pad.buttons[b] = { pressed: p, value: p ? 1 : 0 };
    }, [button, pressed]);
    const frames = (n) => page.evaluate((k) => new Promise((done) => {
      const step = () => (k-- > 0 ? requestAnimationFrame(step) : done());
      step();
    }), n);
    await waitForScreen(page, title);
    await recordTyped(page);
    await page.evaluate(() => window.dispatchEvent(new Event('gamepadconnected')));
    await set(0, true);
    await frames(5);
    await set(0, false);
    await waitForScreen(page, banner);
    assert.deepEqual(await typedData(page), ['\r']);
    const from = find(await running(page), player);
    // The d-pad's right, held for frames: one right arrow.
    await set(15, true);
    await frames(10);
    await set(15, false);
    const turned = await turnedRight(page, from);
    assert.ok(find(turned, player).x > from.x + 1, 'the d-pad does not turn the player');
    // The left stick pushed up past half way and held, wavering above a
    // third: one up arrow.
    for (const y of [-0.9, -0.45, -0.6, -0.35, -0.8, 0]) {
      await page.evaluate((v) => { window.pad.axes[1] = v; }, y);
      await frames(2);
    }
    assert.deepEqual((await typedData(page)).slice(1), ['\x1b[C', '\x1b[A']);
    assert.deepEqual(page.errors, []);
  });

  // A phone held either way: the whole game in the window, as large as the
  // room the line and the pad leave, and nothing to scroll.
  for (const [width, height] of [[390, 844], [844, 390]]) {
    test(`a ${width}x${height} phone shows the whole game and the pad, with nothing to scroll`, async () => {
      const page = await open(phone(width, height));
      // In a level: the console's tallest shape.
      await page.goto(`${env.url}?keys=${encodeURIComponent('0 enter\n')}&hold=6000`);
      await page.waitForFunction(() => window.gobbla.test.held !== null, null, { timeout: 60000 });
      const seen = await page.evaluate(() => {
        const rect = (q) => document.querySelector(q).getBoundingClientRect().toJSON();
        const e = document.scrollingElement;
        return {
          over: Math.max(e.scrollWidth - innerWidth, e.scrollHeight - innerHeight),
          console: rect('#console'),
          pad: rect('#pad'),
          line: rect('#line'),
          rows: window.gobbla.term.rows,
        };
      });
      assert.equal(seen.rows, 31);
      assert.ok(seen.over <= 0, `the page is ${seen.over} px larger than the window`);
      const inside = (r) => r.left >= -0.5 && r.top >= -0.5 && r.right <= width + 0.5 && r.bottom <= height + 0.5;
      for (const part of ['console', 'pad', 'line']) assert.ok(inside(seen[part]), `${part} at ${JSON.stringify(seen[part])}`);
      const apart = (a, b) => a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top;
      assert.ok(apart(seen.console, seen.pad), 'the pad covers the game');
      if (width > height) {
        // The height is the limit: the game takes it all, as far as cells
        // of whole pixels go (a scale of 1: less than a pixel a row left).
        assert.ok(height - seen.console.height < seen.rows, `the game is ${seen.console.height} px high`);
        // The line right beside it, past the page's gap only.
        assert.ok(seen.line.left - seen.console.right <= 16, `the line is ${seen.line.left - seen.console.right} px from the game`);
      } else {
        // The width is not: the game takes the height above its line, as
        // far as cells of whole pixels go (less than a pixel a row left),
        // the line right below it.
        assert.ok(seen.console.top < seen.rows, `the game starts ${seen.console.top} px down`);
        assert.ok(seen.line.top - seen.console.bottom <= 16, 'the line is far from the game');
      }
      assert.deepEqual(page.errors, []);
    });
  }

  test('a first game\'s line says "a new best", and the next title says it again', async () => {
    const page = await open();
    await waitForScreen(page, title);
    await page.keyboard.press('Enter');
    const over = await waitForScreen(page, (s) => s.rows.some((r) => r.includes('Game Over!')), 120000);
    const score = Number(/Score: *(\d+)/.exec(over.rows.join('\n'))[1]);
    // The rules: a first score above 0 is a new best; 0 beats nothing.
    const words = score > 0 ? `Gobbla: score ${score}, a new best` : `Gobbla: score ${score}, best 0`;
    // The key that leaves the Game Over screen, held down: its repeats do
    // not press Play again.
    await page.keyboard.down('Enter');
    await page.waitForFunction(() => document.getElementById('line').textContent.startsWith('Gobbla: score'));
    await page.keyboard.down('Enter');
    await page.keyboard.up('Enter');
    assert.equal(await lineOf(page), `${words}Play again`);
    // The next key presses it; the new title says what the game ended with.
    await Promise.all([page.waitForNavigation(), page.keyboard.press('Enter')]);
    await waitForScreen(page, title);
    assert.equal(await lineOf(page), words);
    // A reload is a new visit: the best score alone.
    await page.reload();
    await waitForScreen(page, title);
    assert.equal(await lineOf(page), `best ${score}`);
    assert.deepEqual(page.errors, []);
  });
});
