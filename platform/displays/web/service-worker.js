// longdiv's service worker: the page's files kept after one visit, so that the page opens and
// runs with the network gone. Each file is fetched from the network while there is one (a new
// build shows at once) and kept; without a network the kept copy answers.
"use strict";

const cacheName = "longdiv-page";
const pageFiles = ["./", "index.html", "longdiv-page.js", "page-answer.js", "page-keys.js",
                   "page-screen.js", "longdiv-worker.js", "answer-memory.js", "longdiv.js",
                   "longdiv.wasm", "longdiv.webmanifest", "icons/longdiv-192.png",
                   "icons/longdiv-512.png", "OFL-1.1.txt"];

self.addEventListener("install", (event) => {
    event.waitUntil(caches.open(cacheName).then((cache) => cache.addAll(pageFiles))
                          .then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
    event.waitUntil(self.clients.claim());
});

self.addEventListener("fetch", (event) => {
    const request = event.request;
    if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
    // The address's query (a division to type) does not change the file: one copy a file.
    const file = new URL(request.url);
    file.search = "";
    event.respondWith((async () => {
        const cache = await caches.open(cacheName);
        try {
            const response = await fetch(request);
            if (response.ok) await cache.put(file.href, response.clone());
            return response;
        } catch (offline) {
            const kept = await cache.match(file.href);
            if (kept) return kept;
            throw offline;
        }
    })());
});
