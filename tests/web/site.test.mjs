// The site as built, before any browser: what installs it as an app (the
// manifest, its icons, the page's links to them) and the service worker's
// list, which must name every file of the site, or offline the page would
// lack one.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';
import { repoRoot, site } from './paths.mjs';

const palette = readFileSync(join(repoRoot, 'web/palette.txt'), 'utf8').split('\n')
  .filter((line) => /^[0-9]/.test(line)).map((line) => line.split(' ')[1]);
const page = readFileSync(join(site, 'index.html'), 'utf8');
// An attribute of the page's first element that matches the pattern.
const attribute = (element, name) => new RegExp(`${name}="([^"]*)"`).exec(page.match(element)?.[0] ?? '')?.[1];

// A PNG's width and height, from its header.
function pngSize(file) {
  const png = readFileSync(join(site, file));
  assert.ok(png.subarray(0, 8).equals(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])), `${file} is no PNG`);
  return `${png.readUInt32BE(16)}x${png.readUInt32BE(20)}`;
}

test('the manifest installs the page: its names, its scope, its colours from the palette, icons of the sizes it says', () => {
  const manifest = JSON.parse(readFileSync(join(site, 'manifest.webmanifest'), 'utf8'));
  assert.equal(manifest.name, 'Gobbla');
  assert.ok(manifest.short_name && manifest.short_name.length <= 12, manifest.short_name);
  assert.equal(manifest.display, 'standalone');
  assert.equal(manifest.start_url, './');
  assert.equal(manifest.scope, './');
  for (const colour of ['background_color', 'theme_color']) assert.ok(palette.includes(manifest[colour]), colour);
  assert.equal(attribute(/<meta name="theme-color"[^>]*>/, 'content'), manifest.theme_color);
  const pngs = manifest.icons.filter((i) => i.type === 'image/png');
  for (const icon of pngs) assert.equal(pngSize(icon.src), icon.sizes, icon.src);
  for (const [size, purpose] of [['192x192', 'any'], ['512x512', 'any'], ['512x512', 'maskable']])
    assert.ok(pngs.some((i) => i.sizes === size && i.purpose.split(' ').includes(purpose)), `${size} ${purpose}`);
  assert.equal(attribute(/<link rel="manifest"[^>]*>/, 'href'), 'manifest.webmanifest');
  assert.equal(pngSize(attribute(/<link rel="apple-touch-icon"[^>]*>/, 'href')), '180x180');
  assert.ok(attribute(/<meta name="description"[^>]*>/, 'content'));
});

test('the service worker names every file of the site but itself, each once', () => {
  const { version, files } = JSON.parse(/^const site = (.*);$/m.exec(readFileSync(join(site, 'sw.js'), 'utf8'))[1]);
  assert.match(version, /^[0-9a-f]{16}$/);
  const all = [];
  const walk = (dir) => readdirSync(dir).forEach((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) walk(path);
    else all.push(relative(site, path));
  });
  walk(site);
  assert.deepEqual([...files].sort(), all.filter((f) => f !== 'sw.js').sort());
  assert.equal(new Set(files).size, files.length);
});
