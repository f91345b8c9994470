// Lighthouse's mobile run (its default: a phone's screen, a slow 4G network
// and a CPU four times slower, simulated from one unthrottled load) on the
// site served on 127.0.0.1, in Debian's chromium. For the test
// (lighthouse.test.mjs) and by hand, for the figures in docs/performance.md:
//
//   node tests/web/lighthouse.mjs [PATH [REPORT.json]]
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { launch } from 'chrome-launcher';
import lighthouse from 'lighthouse';
import { serve } from '../../tools/serve-web.mjs';
import { chromium, site } from './paths.mjs';

export const categories = ['performance', 'accessibility', 'best-practices', 'seo'];

// One run on the page at path; resolves to Lighthouse's result (lhr).
export async function mobileRun(path = '') {
  const server = await serve(site);
  const chrome = await launch({
    chromePath: chromium(),
    chromeFlags: ['--headless=new', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      ...(process.getuid?.() === 0 ? ['--no-sandbox'] : [])],
  });
  try {
    const url = `http://127.0.0.1:${server.address().port}/${path}`;
    // Every file compressed once before the run, as a host that compresses
    // ahead of time serves it: the server's first compression is no
    // latency of the site's.
    const { files } = JSON.parse(/^const site = (.*);$/m.exec(readFileSync(join(site, 'sw.js'), 'utf8'))[1]);
    for (const file of files) {
      const r = await fetch(new URL(file, url), { headers: { 'Accept-Encoding': 'br' }, signal: AbortSignal.timeout(30000) });
      await r.arrayBuffer();
    }
    const { lhr } = await lighthouse(url, { port: chrome.port, logLevel: 'error', onlyCategories: categories });
    return lhr;
  } finally {
    await chrome.kill();
    await new Promise((done) => server.close(done));
  }
}

// The figures a run gives: the scores, the metrics (milliseconds, bytes)
// and the audits that did not pass.
export function figures(lhr) {
  const out = {};
  for (const c of categories) out[c] = lhr.categories[c].score;
  for (const a of ['first-contentful-paint', 'largest-contentful-paint', 'speed-index', 'total-blocking-time',
    'cumulative-layout-shift', 'interactive', 'total-byte-weight'])
    out[a] = lhr.audits[a].numericValue;
  out.failed = Object.values(lhr.audits).filter((a) => a.score !== null && a.score < 1 &&
    ['binary', 'numeric'].includes(a.scoreDisplayMode)).map((a) => `${a.id} ${a.score}`);
  return out;
}

if (process.argv[1]?.endsWith('/lighthouse.mjs')) {
  const lhr = await mobileRun(process.argv[2] ?? '');
  if (process.argv[3]) writeFileSync(process.argv[3], JSON.stringify(lhr));
  console.log(figures(lhr));
}
