// The page's profile store (platform/prefs/BrowserPrefs.h): opens the IndexedDB database and reads
// the profile before the game's main() runs, then writes each profile the game hands over, in order,
// one transaction each. Module.zvPrefsIdle() resolves when every write has completed (tests wait on
// it before they reload the page).
Module["preRun"] = Module["preRun"] || [];
Module["preRun"].push(function () {
  var state = (Module.zvPrefs = { db: null, text: null, unavailable: "", failed: false, writing: false, pending: null, idle: [] });
  var refused = function (what, error) {
    state.unavailable = "the browser " + what + " (" + ((error && (error.name || error.message)) || "no reason given") + ")";
  };
  if (typeof indexedDB === "undefined" || !indexedDB) {
    state.unavailable = "this browser keeps no storage for the page";
    return;
  }
  addRunDependency("zv-prefs");
  var done = function () {
    removeRunDependency("zv-prefs");
  };
  var request;
  try {
    request = indexedDB.open("zarvello", 1);
  } catch (e) {
    refused("refused the page its storage", e);
    done();
    return;
  }
  request.onupgradeneeded = function () {
    request.result.createObjectStore("prefs");
  };
  request.onerror = function () {
    refused("refused the page its storage", request.error);
    done();
  };
  request.onblocked = function () {
    refused("keeps the storage locked for another tab", null);
    done();
  };
  request.onsuccess = function () {
    var db = request.result;
    var get;
    try {
      get = db.transaction("prefs", "readonly").objectStore("prefs").get("profile");
    } catch (e) {
      refused("cannot read the saved profile", e);
      done();
      return;
    }
    get.onsuccess = function () {
      state.db = db;
      state.text = typeof get.result === "string" ? get.result : null;
      done();
    };
    get.onerror = function () {
      refused("cannot read the saved profile", get.error);
      done();
    };
  };
});

Module.zvPrefsWrite = function (text) {
  var state = Module.zvPrefs;
  if (!state || !state.db) return false;
  state.pending = text;
  if (!state.writing) Module.zvPrefsFlush();
  return !state.failed;
};

Module.zvPrefsFlush = function () {
  var state = Module.zvPrefs;
  var text = state.pending;
  state.pending = null;
  if (text === null) {
    state.writing = false;
    var waiting = state.idle;
    state.idle = [];
    waiting.forEach(function (resolve) {
      resolve(!state.failed);
    });
    return;
  }
  state.writing = true;
  var settled = false;
  var finish = function (ok) {
    if (settled) return; // a failed transaction reports both error and abort
    settled = true;
    state.failed = !ok;
    Module.zvPrefsFlush();
  };
  try {
    var tx = state.db.transaction("prefs", "readwrite");
    tx.objectStore("prefs").put(text, "profile");
    tx.oncomplete = function () {
      finish(true);
    };
    tx.onabort = tx.onerror = function () {
      finish(false);
    };
  } catch (e) {
    finish(false);
  }
};

Module.zvPrefsIdle = function () {
  var state = Module.zvPrefs;
  if (!state || !state.writing) return Promise.resolve(!(state && state.failed));
  return new Promise(function (resolve) {
    state.idle.push(resolve);
  });
};
