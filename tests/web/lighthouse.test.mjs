// The page on a phone's network, as Lighthouse's mobile run sees it: one
// run (about 15 s). Accessibility, best practices and SEO depend on the
// page alone: all of their audits pass. Performance is simulated from the
// run's own load (Lighthouse's lantern model of a slow 4G network and a CPU
// four times slower): the first paint, the title screen's picture, comes
// within 1.8 s, which depends on the bytes the page needs first and not on
// the machine; and the page hardly moves once shown (layout shift at
// most 0.1, Lighthouse's "good"), which is the page's layout alone. The
// performance score is printed, not checked: its blocking
// time is the run's own CPU time four times over, so on a busy machine it
// falls (0.99 alone, 0.7 with two busy loops on two cores).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { figures, mobileRun } from './lighthouse.mjs';

test('Lighthouse\'s mobile run: accessibility, best practices and SEO 1, the first paint within 1.8 s, no layout shift', { timeout: 180000 }, async (t) => {
  const lhr = await mobileRun();
  const f = figures(lhr);
  const ms = (n) => `${(n / 1000).toFixed(2)} s`;
  t.diagnostic(`performance ${f.performance}, accessibility ${f.accessibility}, best practices ${f['best-practices']}, ` +
    `SEO ${f.seo}; first contentful paint ${ms(f['first-contentful-paint'])}, largest ${ms(f['largest-contentful-paint'])}, ` +
    `speed index ${ms(f['speed-index'])}, total blocking time ${Math.round(f['total-blocking-time'])} ms, ` +
    `layout shift ${f['cumulative-layout-shift']}, ${(f['total-byte-weight'] / 1024).toFixed(1)} kB over the network`);
  // Each audit below 1, with what it found wrong (a page's element, a file).
  const failed = (category) => lhr.categories[category].auditRefs.map((ref) => lhr.audits[ref.id])
    .filter((a) => a.score !== null && a.score < 1)
    .map((a) => [a.id, ...(a.details?.items ?? []).slice(0, 3).map((i) => i.node?.nodeLabel?.trim() ?? i.url ?? '')].join(' '));
  for (const category of ['accessibility', 'best-practices', 'seo'])
    assert.deepEqual(failed(category), [], `${category}: audits that fail`);
  assert.ok(f['first-contentful-paint'] <= 1800, `first contentful paint ${ms(f['first-contentful-paint'])}`);
  assert.ok(f['cumulative-layout-shift'] <= 0.1, `layout shift ${f['cumulative-layout-shift']}`);
  if (f.performance < 0.9) t.diagnostic(`performance below 0.9 (a busy machine?): ${failed('performance').join(', ')}`);
});
