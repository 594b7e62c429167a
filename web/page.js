// The page's side of the browser build, linked into quorin.js: the save folder kept in
// IndexedDB, and the lines the program reports to the page (index.html shows them).
mergeInto(LibraryManager.library, {
  // SDL's audio asks for these from its inline JavaScript; emscripten 3.1.6 has the second
  // only. Browsers let sound start only after a gesture: the first key, click or tap on the
  // page resumes the audio.
  $autoResumeAudioContext: function (context, elements) {
    elements = elements || [document, document.getElementById('canvas')];
    ['keydown', 'mousedown', 'touchstart', 'touchend'].forEach(function (name) {
      elements.forEach(function (element) {
        if (!element) return;
        element.addEventListener(name, function () {
          if (context.state === 'suspended') context.resume();
        }, { once: true });
      });
    });
  },

  // Mounts the save folder from IndexedDB and, once what it kept is in, starts the game.
  quorin_page_mount_saves__deps: ['$FS', '$IDBFS', '$autoResumeAudioContext', '$dynCall'],
  quorin_page_mount_saves: function (folder) {
    var path = UTF8ToString(folder);
    try {
      FS.mkdir(path);
    } catch (e) {
      // there already
    }
    FS.mount(IDBFS, {}, path);
    FS.syncfs(true, function (error) {
      if (error) console.error('Quorin Dance: the saves kept by the browser could not be read: ' + error);
      Module['_quorin_saves_mounted'](error ? 0 : 1);
    });
  },

  // Writes the save folder back to IndexedDB: one write-back at a time, and a save made while
  // one runs is written by one more after it, so the last save always reaches the browser.
  quorin_page_sync_saves__deps: ['$FS'],
  quorin_page_sync_saves: function () {
    var state = Module['quorinSaves'] || (Module['quorinSaves'] = { running: false, again: false, synced: 0 });
    if (state.running) {
      state.again = true;
      return;
    }
    state.running = true;
    var run = function () {
      FS.syncfs(false, function (error) {
        if (error) console.error('Quorin Dance: the progress could not be kept by the browser: ' + error);
        if (state.again) {
          state.again = false;
          run();
          return;
        }
        state.running = false;
        state.synced++;
      });
    };
    run();
  },

  quorin_page_report: function (kind, text) {
    if (Module['onReport']) Module['onReport'](UTF8ToString(kind), UTF8ToString(text));
  },
});
