// The page's service worker: keeps the game's files for the next visits, which start from them with
// or without the network. The build (app/web/FinishPage.mjs) writes the version and the file list
// below; a new build is a new worker, which fetches the new files whole before it takes over, and
// drops the old ones. Anything else the page asks for (the room service's WebSocket, web requests)
// goes to the network as it stands.
const version = "@VERSION@";
const files = @FILES@;
const cacheName = `zarvello-${version}`;

self.addEventListener("install", (event) => {
  event.waitUntil(
    caches.open(cacheName)
      .then((cache) => cache.addAll(files.map((file) => new Request(file, { cache: "reload" }))))
      .then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(
    caches.keys()
      .then((names) => Promise.all(names.filter((name) => name.startsWith("zarvello-") && name !== cacheName).map((name) => caches.delete(name))))
      .then(() => self.clients.claim()));
});

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
  // The page's own address carries its settings (?seed=5): the page is the same file.
  const url = new URL(request.url);
  const key = request.mode === "navigate" ? new URL("./", self.location).href : url.origin + url.pathname;
  event.respondWith(
    caches.open(cacheName).then((cache) =>
      cache.match(key).then((kept) => kept || fetch(request))));
});
