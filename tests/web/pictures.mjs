// The page's pictures for docs/pictures/web/: the title screen and level 1
// held at one moment of a key script, at a desktop's 1280x720 and on a
// phone's 390x844 touch screen, as headless chromium shows them.
//
//   node tests/web/pictures.mjs [FOLDER]    # default docs/pictures/web
//
// The site must be built (tools/build-web.sh).
import { resolve } from 'node:path';
import { start, waitForScreen } from './browser.mjs';
import { repoRoot } from './paths.mjs';

// The title until its key, then the player steered for a few seconds.
const scripts = {
  title: { keys: '60000 enter\n', moment: 0 },
  level: { keys: '500 enter\n6000 right\n7500 up\n8200 right\n', moment: 9000 },
};
const sizes = {
  '1280x720': { viewport: { width: 1280, height: 720 } },
  '390x844': { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true },
};

const folder = resolve(process.argv[2] ?? `${repoRoot}/docs/pictures/web`);
const env = await start();
try {
  for (const [size, options] of Object.entries(sizes)) {
    for (const [name, { keys, moment }] of Object.entries(scripts)) {
      const context = await env.browser.newContext(options);
      const page = await context.newPage();
      await page.goto(`${env.url}?keys=${encodeURIComponent(keys)}${moment ? `&hold=${moment}` : ''}`);
      // Held at its moment; the title, once the game waits for its key.
      if (moment) await page.waitForFunction(() => window.gobbla?.test.held !== null, null, { timeout: 60000 });
      else await waitForScreen(page, (screen) => screen.rows.some((row) => row.includes('Press Enter to start')));
      // Drawn, not only parsed: two animation frames.
      await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
      await page.screenshot({ path: `${folder}/page-${name}-${size}.png` });
      await context.close();
    }
  }
} finally {
  await env.stop();
}
