// The page offline and updated: its service worker (sw.js) keeps the site,
// so that with the server gone the page loads again and plays; a changed
// site reaches the page at the start after the one that finds it. Without a
// service worker the page plays as ever. The site is a copy, served on a
// port that stays the same when the server starts again (the worker belongs
// to the address).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { runnerRecords, screen, start, waitForScreen } from './browser.mjs';
import { repoRoot, site } from './paths.mjs';
import { serve } from '../../tools/serve-web.mjs';
import { worker } from '../../web/build-site.mjs';

const folder = mkdtempSync(join(tmpdir(), 'gobbla-offline-'));
cpSync(site, folder, { recursive: true });

const title = (s) => s.rows.some((r) => r.includes('Press Enter to start'));
const shown = ({ width, height, rows, attrs }) => ({ width, height, rows, attrs });
// What the address's path fetches from the page, as its status or 'failed'.
const fetched = (page, path) => page.evaluate((p) => fetch(p).then((r) => r.status, () => 'failed'), path);
const stopServer = (server) => new Promise((done) => { server.close(done); server.closeAllConnections(); });

// The site's cache names, once the worker that keeps the version has taken
// over and the others are gone; bounded.
async function cachesOnceActive(page, version) {
  const until = Date.now() + 60000;
  for (;;) {
    const state = await page.evaluate(async () => {
      const reg = await navigator.serviceWorker.getRegistration();
      return { active: reg?.active?.state ?? null, names: await caches.keys() };
    });
    const done = state.active === 'activated' && state.names.length === 1 && state.names[0].endsWith(` ${version}`);
    if (done || Date.now() > until) return state.names;
    await page.waitForTimeout(100);
  }
}

const versionOf = (text) => JSON.parse(/^const site = (.*);$/m.exec(text)[1]);

// The browser, and the copy's server (the one start() gives serves the
// build's site).
let env;
let server;
let url;
before(async () => {
  env = await start();
  server = await serve(folder);
  url = `http://127.0.0.1:${server.address().port}/`;
});
after(async () => {
  if (server?.listening) await stopServer(server);
  await env?.stop();
  rmSync(folder, { recursive: true, force: true });
});

// A page of its own, whose script errors fail the test that reads them.
async function openPage(options = {}) {
  const context = await env.browser.newContext({ viewport: { width: 800, height: 720 }, ...options });
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  await page.goto(url);
  return page;
}

describe('the page offline', { timeout: 180000 }, () => {
  test('loads and plays with the server gone, and takes a changed site at the start after', async () => {
    const port = server.address().port;
    const { version, files } = versionOf(readFileSync(join(folder, 'sw.js'), 'utf8'));
    const page = await openPage();
    await waitForScreen(page, title);
    assert.deepEqual(await cachesOnceActive(page, version), [`gobbla / ${version}`]);
    // Chromium would install it as an app (but in a test's context, which
    // is a private window's).
    const cdp = await page.context().newCDPSession(page);
    const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors.map((e) => e.errorId).filter((id) => id !== 'in-incognito'), []);
    // The hall's answers are the server's, never the cache's.
    assert.equal(await fetched(page, 'api/scores'), 404);

    // Offline: a short game from the address, held during the jingle, is
    // the runner's frame; the hall cannot be reached.
    await stopServer(server);
    const keys = '800 enter\n';
    const frames = runnerRecords(keys).frames;
    await page.goto(`${url}?keys=${encodeURIComponent(keys)}&hold=1300`);
    await page.waitForFunction(() => window.gobbla?.test.held !== null, null, { timeout: 60000 });
    const held = await page.evaluate(() => window.gobbla.test.held);
    const expected = frames.find((f) => f.t === held && f.at.startsWith('sleep:'));
    assert.ok(expected, `the runner has no pause at ${held}`);
    assert.deepEqual(shown(await screen(page)), shown(expected));
    assert.equal(await fetched(page, 'api/scores'), 'failed');

    // A changed page and its new worker, as the build makes them, on the
    // same address.
    const changed = readFileSync(join(folder, 'index.html'), 'utf8')
      .replace('</head>', '<meta name="gobbla-test" content="changed">\n</head>');
    writeFileSync(join(folder, 'index.html'), changed);
    const next = worker(readFileSync(join(repoRoot, 'web/sw.js'), 'utf8'), folder, files);
    writeFileSync(join(folder, 'sw.js'), next);
    const nextVersion = versionOf(next).version;
    assert.notEqual(nextVersion, version);
    server = await serve(folder, port);

    // This start is the kept one's; it finds the new one, which the next
    // start is.
    const isChanged = () => page.evaluate(() => document.querySelector('meta[name="gobbla-test"]') !== null);
    await page.goto(url);
    assert.equal(await isChanged(), false);
    assert.deepEqual(await cachesOnceActive(page, nextVersion), [`gobbla / ${nextVersion}`]);
    await page.goto(url);
    assert.equal(await isChanged(), true);
    await waitForScreen(page, title);
    assert.deepEqual(page.errors, []);
  });

  test('without a service worker the page plays as before', async () => {
    const page = await openPage({ serviceWorkers: 'block' });
    const first = runnerRecords('').frames[0];
    assert.deepEqual(shown(await waitForScreen(page, (s) => title(s))), shown(first));
    // The picture gives way in the animation frame that draws the terminal's
    // first frame, which may come just after the screen is read.
    await page.waitForFunction(() => document.getElementById('first-screen') === null, null, { timeout: 10000 });
    assert.equal(await page.evaluate(() => navigator.serviceWorker.controller), null);
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });
});
