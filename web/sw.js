// The site kept in the browser on the first visit, so that the page opens and
// walks without a network. The network comes first while it answers, so that a
// new version of the site is taken whole; the copy kept answers when it does not.
'use strict';

const CACHE = 'tidlist-site';
// Every file of the site (the page tests hold this list to the built site).
const SITE_FILES = [
  './', 'index.html', 'page.css', 'page.js', 'page_walk.js', 'boot_timer.js', 'engine_calls.js',
  'engine_choice.js', 'walk_worker.js', 'tidlist_engine.js', 'tidlist_engine.wasm',
  'tidlist_engine_simd128.js', 'tidlist_engine_simd128.wasm', 'manifest.json', 'favicon.svg',
  'guide-ja.txt',
];
// A network that neither answers nor fails is given up for the copy kept after this long.
const NETWORK_WAIT_MS = 4000;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE)
    .then((cache) => cache.addAll(SITE_FILES.map((file) => new Request(file, { cache: 'reload' }))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(self.clients.claim());
});

function fromNetwork(request) {
  return new Promise((resolve, reject) => {
    const timeout = setTimeout(() => reject(new Error('no answer')), NETWORK_WAIT_MS);
    fetch(request).then((response) => {
      clearTimeout(timeout);
      resolve(response);
    }, (error) => {
      clearTimeout(timeout);
      reject(error);
    });
  });
}

async function answer(request) {
  const cache = await caches.open(CACHE);
  try {
    const response = await fromNetwork(request);
    if (response.ok) await cache.put(request, response.clone());
    return response;
  } catch (error) {
    const kept = await cache.match(request, { ignoreSearch: true });
    if (kept) return kept;
    throw error;
  }
}

self.addEventListener('fetch', (event) => {
  const { request } = event;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(answer(request));
});
