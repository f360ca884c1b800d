#pragma once
// The preference store of the browser page: the profile as one record in the page's IndexedDB
// (database "zarvello", object store "prefs", key "profile"), written whole by SnapshotPrefs, each
// write one IndexedDB transaction, so a tab closed mid-save leaves the previous profile or the new
// one. BrowserPrefs.pre.js opens the database and reads the record before main() runs (the page's
// start waits for it); writes go out in order, a newer profile replacing one not yet sent, and the
// page keeps running while they complete.
//
// Storage refused (a private window that allows none, a browser without IndexedDB, a database that
// cannot be opened) gives a store for this run only with the "Progress will not be saved" notice. A
// write the browser rejects (a full quota) is known one write later, since IndexedDB answers after
// the call; the notice follows then.
//
// Dependencies: emscripten, BrowserPrefs.pre.js on the page (zv_prefs_browser adds it to the link).
// Thread safety: none; the page's main thread owns the store.

#include <memory>

#include "platform/prefs/SnapshotPrefs.h"

namespace platform {

std::unique_ptr<SnapshotPrefs> openBrowserPrefs();

} // namespace platform
