// The README's picture of the page: level 1 in play, as headless chromium
// shows it, made from a key script replayed by the page and held at one
// moment, so that the picture is the same at every run.
//
//   node tests/web/screenshot.mjs [FILE]    # default docs/pictures/web-level.png
//
// The site must be built (tools/build-web.sh).
import { resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { openPage, start } from './browser.mjs';
import { repoRoot } from './paths.mjs';

// The title for a moment, then the player steered for a few seconds.
const keys = '500 enter\n6000 right\n7500 up\n8200 right\n';
const moment = 9000;
export const size = { width: 520, height: 620 };

// Writes the picture to file, with the browser of env (from start()).
export async function screenshotLevel(env, file) {
  const page = await openPage(env, `?keys=${encodeURIComponent(keys)}&hold=${moment}`);
  await page.setViewportSize(size);
  await page.waitForFunction(() => window.gobbla.test.held !== null, null, { timeout: 60000 });
  // Drawn, not only parsed: two animation frames.
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  await page.screenshot({ path: file });
  await page.context().close();
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const file = resolve(process.argv[2] ?? `${repoRoot}/docs/pictures/web-level.png`);
  const env = await start();
  try {
    await screenshotLevel(env, file);
  } finally {
    await env.stop();
  }
  console.log(file);
}
