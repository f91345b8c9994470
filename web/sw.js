// The site's service worker: the page plays without a network once it has
// been loaded. The build puts a line before this one (web/build-site.mjs):
// `site`, the site's files and a version made of their contents.
//
// Installed, it keeps every file of this version in a cache of its own,
// fetched past the browser's HTTP cache (which may hold the last version's),
// and takes over at once; activated, it deletes the caches of other
// versions. The browser fetches this script at each start of the page, so a
// changed site installs while the page plays and is what the next start
// loads. The site's files are answered from the cache, the address's query
// aside (the page reads it itself); anything else goes to the network as if
// there were no worker: the hall's answers (api/) are never kept.
'use strict';

const scope = new URL('./', self.location);
const cacheName = `gobbla ${scope.pathname} ${site.version}`;
const ours = (name) => name.startsWith(`gobbla ${scope.pathname} `);
const files = new Set(site.files.map((file) => new URL(file, scope).href));

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(cacheName);
    await cache.addAll(site.files.map((file) => new Request(new URL(file, scope), { cache: 'no-cache' })));
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    const names = await caches.keys();
    await Promise.all(names.filter((name) => ours(name) && name !== cacheName).map((name) => caches.delete(name)));
  })());
});

// The cached file a request asks for, as its address in the list, or null.
function cached(request) {
  if (request.method !== 'GET') return null;
  const url = new URL(request.url);
  if (url.origin !== scope.origin || /\/api\//.test(url.pathname)) return null;
  url.search = '';
  url.hash = '';
  if (url.href === scope.href) url.pathname += 'index.html';
  return files.has(url.href) ? url.href : null;
}

self.addEventListener('fetch', (event) => {
  const file = cached(event.request);
  if (!file) return;
  event.respondWith((async () => {
    const cache = await caches.open(cacheName);
    return (await cache.match(file)) ?? fetch(event.request);
  })());
});
