// The page around СЕТКОХОД's WebAssembly: it draws the 80 x 50 console on the canvas
// in the VGA font and the DOS palette, turns key events into DOS key codes as the
// terminal backend does, keeps the files in the browser's storage, and carries
// programs in links. Each start is an instance of the module of its own; the page
// talks to it through instance.* (console/browser_backend.cpp and app/web_main.cpp call
// Module.page).
'use strict';

(() => {
  const kColumns = 80, kRows = 50, kCellWidth = 8, kCellHeight = 16;
  const kWidth = kColumns * kCellWidth, kHeight = kRows * kCellHeight;
  const kHome = '/home/web_user';
  const kSessionKey = 'setkohod.session';
  const kFieldWidth = 80, kFieldHeight = 25, kFieldCells = kFieldWidth * kFieldHeight;
  // The DOS text palette, by colour number, as 0xAABBGGRR for the canvas's bytes.
  const kPalette = [
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
  ].map((rgb) => (0xFF000000 | ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | (rgb >> 16)) >>> 0);
  // The DOS console's cursor blinks at about 3.7 Hz.
  const kCursorBlinkMs = 267;

  // Keys without a character code: their scan codes. Modifiers are not told apart,
  // as in the terminal.
  const kScanCodes = {
    ArrowUp: 72, ArrowDown: 80, ArrowLeft: 75, ArrowRight: 77, Home: 71, End: 79,
    PageUp: 73, PageDown: 81, Insert: 82, Delete: 83, Clear: 76,
    F1: 59, F2: 60, F3: 61, F4: 62, F5: 63, F6: 64, F7: 65, F8: 66, F9: 67, F10: 68,
    F11: 133, F12: 134,
  };
  const kCtrlBreak = 256;
  // Debugging mode's own keys (console/terminal_keys.cpp gives them so): Ctrl and an
  // arrow, Shift and an arrow (0x80 and its scan code), Shift and F1-F10, a paste.
  const kCtrlArrows = { ArrowLeft: 115, ArrowRight: 116, ArrowUp: 141, ArrowDown: 145 };
  const kScanShiftF1 = 84;
  const kScanPaste = 254;
  // A paste dropped whole, with no text behind it: longer than kMaxPaste bytes of UTF-8,
  // the terminal's cap.
  const kScanPasteTooLong = 253;
  const kScanMouse = 251;  // a mouse report: its event waits in the instance's mice
  const kScanF1 = 59;
  const kMaxPaste = 1 << 20;
  const kCtrlV = 22;
  // Ctrl with these keys gives the control codes a terminal sends for them.
  const kCtrlPunctuation = { BracketLeft: 27, Backslash: 28, BracketRight: 29 };
  // Alt and a letter: what the page does itself, and the stand-ins for the Ctrl keys
  // that no page is given (the browser closes or opens a tab or a window with them).
  const kAltStandIns = { KeyW: 23, KeyT: 20, KeyN: 14 };

  const canvas = document.getElementById('screen');
  const noteLine = document.getElementById('note');
  const picker = document.getElementById('picker');
  const header = document.getElementById('top');
  const context = canvas.getContext('2d', { alpha: false });
  const image = context.createImageData(kWidth, kHeight);
  const pixels = new Uint32Array(image.data.buffer);
  let font = null;
  let current = null;  // the running instance
  let painted = 0;     // frames drawn on the canvas, for the tests and benches

  // The note under the screen: what the page last said, under a warning that stays
  // until the user acts (a key, a click, a drop), whatever is said meanwhile.
  let said = '', lasting = '';
  function ShowNote() { noteLine.textContent = [lasting, said].filter((text) => text !== '').join('\n'); }
  function Note(text) {
    said = text;
    ShowNote();
  }
  function Warn(text) {
    lasting = text;
    ShowNote();
  }
  function UserActed() { if (lasting !== '') Warn(''); }

  // --- Drawing -------------------------------------------------------------------

  function DrawCell(index, ch, attr, underline) {
    const fg = kPalette[attr & 15], bg = kPalette[(attr >> 4) & 7];
    const x0 = (index % kColumns) * kCellWidth, y0 = Math.floor(index / kColumns) * kCellHeight;
    for (let row = 0; row < kCellHeight; ++row) {
      let bits = font[ch * kCellHeight + row];
      if (underline && row >= kCellHeight - 2) bits = 0xFF;
      let at = (y0 + row) * kWidth + x0;
      for (let bit = 0x80; bit !== 0; bit >>= 1) pixels[at++] = bits & bit ? fg : bg;
    }
  }

  // The largest size that shows the whole screen in the window: whole device pixels a
  // cell's pixel from 1 up, a fraction below (a laptop's window is less than 800 pixels
  // high), but never less than half; a window smaller than that scrolls.
  function Fit() {
    const ratio = window.devicePixelRatio || 1;
    const room = noteLine.offsetHeight + header.offsetHeight + 16;
    const fits = Math.min(window.innerWidth * ratio / kWidth, (window.innerHeight - room) * ratio / kHeight);
    const scale = fits >= 1 ? Math.floor(fits) : Math.max(0.5, fits);
    canvas.style.width = `${kWidth * scale / ratio}px`;
    canvas.style.height = `${kHeight * scale / ratio}px`;
    canvas.classList.toggle('shrunk', scale < 1);
  }

  // --- One instance of the program ---------------------------------------------------

  class Instance {
    constructor() {
      this.module = null;
      this.keys = [];
      this.pastes = [];
      this.mice = [];     // mouse reports, packed as takeMouse gives them
      this.pressed = null;  // the cell a button went down on, while it is held
      this.modifiedKeys = false;
      this.waiting = null;  // resolves the wait the program is in
      this.timer = 0;
      this.started = false;
      this.ended = false;
      // The program is parked in a wait, a yield or a keep of the files: between its
      // turns a live program always is.
      this.parked = false;
      // Keys wait until the files of earlier visits are in (ready), so that no dialog
      // looks for one too early.
      this.ready = false;
      // What the browser's storage holds (path -> time of the version it holds), and the
      // keeps, one after the other.
      this.kept = new Map();
      this.keeping = Promise.resolve();
      this.storageFailing = false;
      this.pasteByKey = false;  // Ctrl-V went to the browser for its paste
      this.cells = new Uint8Array(kColumns * kRows * 2);
      this.shown = new Uint8Array(kColumns * kRows * 2).fill(0xFF);  // what the canvas has
      this.cursor = { x: 1, y: 1 };
      this.cursorShown = -1;
      this.presents = 0;
      this.dirty = true;
      this.lastSync = 0;
      this.glyphs = null;
      // When the last key came, when the program last began to wait for one, and when
      // it first gave the page its thread back after taking a key: the benches time
      // runs and answers by them.
      this.keyAt = 0;
      this.idleAt = 0;
      this.answeredAt = 0;
      this.answerDue = false;
      const channel = new MessageChannel();
      this.resume = null;
      channel.port1.onmessage = () => {
        const resume = this.resume;
        this.resume = null;
        if (resume && !this.ended) {
          this.parked = false;
          resume();
        }
      };
      this.channel = channel;
    }

    // The program's side (console/browser_backend.cpp).
    present(cells, cursorX, cursorY, bells) {
      if (this.ended) return;
      this.cells.set(cells);
      this.cursor = { x: cursorX, y: cursorY };
      this.presents++;
      this.dirty = true;
      if (bells > 0) Beep();
    }
    // Debugging mode's editor and paused debugger, while they wait for a key: Ctrl and
    // Shift with an arrow, Shift with F1-F10 and pastes come as keys of their own.
    // The mouse then too, as the terminal's SGR reports: reports left from an earlier wait
    // are forgotten when the keys come on again.
    editorKeys(on) {
      if (on && !this.modifiedKeys) this.mice = [];
      this.modifiedKeys = on;
      // A finger's drag on the canvas selects then, rather than scroll the page.
      canvas.style.touchAction = on ? 'none' : '';
    }
    takePaste() { return this.pastes.length > 0 ? this.pastes.shift() : ''; }
    // kind (0 press, 1 release, 2 drag, 3 wheel up, 4 wheel down) | button << 3 | ctrl << 5
    // | x << 8 | y << 16, or -1 for none.
    takeMouse() { return this.mice.length > 0 ? this.mice.shift() : -1; }
    takeKey() {
      if (this.keys.length === 0 || !this.ready) return -1;
      this.answerDue = true;
      return this.keys.shift();
    }
    Back() {
      if (!this.answerDue) return;
      this.answerDue = false;
      this.answeredAt = performance.now();
    }
    wait(ms) {
      this.Back();
      return new Promise((resolve) => {
        if (this.ended) return;
        this.waiting = resolve;
        if (ms >= 0) {
          this.timer = setTimeout(() => this.Wake(), ms);
        } else {
          this.idleAt = performance.now();
          // Waiting for a key: a good moment to write the files through to storage.
          this.Keep();
        }
        this.parked = true;  // last: a wait that failed to begin leaves the program stopped
      });
    }
    yieldToPage() {
      this.Back();
      return new Promise((resolve) => {
        this.resume = resolve;
        this.channel.port2.postMessage(0);
        this.parked = true;
      });
    }
    // A save's fsync and rename (app/web_main.cpp): 0 when the storage holds the files,
    // else why not (1 full, 2 denied, 3 failed or no answer in time).
    keepFiles() {
      const answer = Within(this.KeepFiles(), kStorageDeadlineMs).then(() => 0, (error) => RefusalCode(error))
        .then((code) => {
          this.parked = false;
          return code;
        });
      this.parked = true;
      return answer;
    }
    exit(code) {
      this.End();
      Ended(this, code);
      return new Promise(() => {});
    }

    // The page's side.
    Wake() {
      clearTimeout(this.timer);
      const waiting = this.waiting;
      this.waiting = null;
      if (waiting && !this.ended) {
        this.parked = false;
        waiting();
      }
    }
    // A mouse report at a screen cell, while the debugging mode's menu, editor or paused
    // debugger waits (the only waits that take them, as in the terminal).
    Mouse(kind, button, ctrl, x, y) {
      if (this.ended || !this.modifiedKeys) return false;
      this.mice.push(kind | button << 3 | (ctrl ? 1 : 0) << 5 | x << 8 | y << 16);
      this.Key([0, kScanMouse]);
      return true;
    }
    Key(codes) {
      if (this.ended) return;
      this.keyAt = performance.now();
      this.keys.push(...codes);
      this.Wake();
    }
    End() {
      this.ended = true;
      this.channel.port1.onmessage = null;
      clearTimeout(this.timer);
    }
    Grid() {
      const at = this.module._SetkohodGrid();
      return at ? this.module.HEAPU8.slice(at, at + kFieldCells) : new Uint8Array(kFieldCells);
    }
    Formatted(text) {
      const at = this.module._SetkohodFormat(text ? 1 : 0);
      return this.module.HEAPU8.slice(at, at + this.module._SetkohodFormattedLength());
    }
    // The files to the browser's storage, and the grid for the next visit. A storage
    // that refuses them says so once, until it takes them again.
    Keep() {
      if (!this.started) return;
      KeepSession(this.Grid());
      this.KeepFiles().then(() => { this.storageFailing = false; }, (error) => {
        if (this.storageFailing || this !== current) return;
        this.storageFailing = true;
        Warn(RefusalCode(error) === kStorageFull ? kFullStorageNote : kNoStorageNote);
      });
    }
    // One keep after the other, each after the files of earlier visits are in.
    KeepFiles() {
      const keep = this.keeping.then(() => Within(StoreChanges(this.module.FS, this.kept), kStorageDeadlineMs));
      keepsUnderWay++;
      this.keeping = keep.catch(() => {}).finally(() => { keepsUnderWay--; });
      return keep;
    }
    Glyph(byte) {
      if (!this.glyphs) this.glyphs = Array.from({ length: 256 }, (_, b) => String.fromCodePoint(this.module._SetkohodGlyphOf(b)));
      return this.glyphs[byte];
    }
    // The screen as text, a string a row, for the tests.
    Rows() {
      const rows = [];
      for (let y = 0; y < kRows; ++y) {
        let row = '';
        for (let x = 0; x < kColumns; ++x) row += this.Glyph(this.cells[(y * kColumns + x) * 2]);
        rows.push(row);
      }
      return rows;
    }
    Attr(x, y) { return this.cells[((y - 1) * kColumns + (x - 1)) * 2 + 1]; }
  }

  function Paint(now) {
    requestAnimationFrame(Paint);
    const instance = current;
    if (!instance || !font) return;
    const blinkOn = Math.floor(now / kCursorBlinkMs) % 2 === 0;
    const cursorAt = blinkOn ? (instance.cursor.y - 1) * kColumns + (instance.cursor.x - 1) : -1;
    if (!instance.dirty && cursorAt === instance.cursorShown) return;
    const cells = instance.cells, shown = instance.shown;
    // Only the rows and columns that changed go to the canvas: during a run at full
    // speed a frame is mostly the pointer's cell and the output line, and the page's
    // time is the run's.
    let left = kColumns, right = -1, top = kRows, bottom = -1;
    for (let i = 0; i < kColumns * kRows; ++i) {
      const ch = cells[2 * i], attr = cells[2 * i + 1];
      const changed = ch !== shown[2 * i] || attr !== shown[2 * i + 1];
      if (changed || i === cursorAt || i === instance.cursorShown) {
        DrawCell(i, ch, attr, i === cursorAt);
        shown[2 * i] = ch;
        shown[2 * i + 1] = attr;
        const x = i % kColumns, y = Math.floor(i / kColumns);
        left = Math.min(left, x);
        right = Math.max(right, x);
        top = Math.min(top, y);
        bottom = Math.max(bottom, y);
      }
    }
    instance.cursorShown = cursorAt;
    if (instance.dirty) painted++;
    instance.dirty = false;
    if (right >= 0) {
      context.putImageData(image, 0, 0, left * kCellWidth, top * kCellHeight, (right - left + 1) * kCellWidth,
                           (bottom - top + 1) * kCellHeight);
    }
  }

  let audio = null;
  function Beep() {
    try {
      if (!audio) audio = new AudioContext();
      const tone = audio.createOscillator(), gain = audio.createGain();
      tone.frequency.value = 800;
      gain.gain.value = 0.1;
      tone.connect(gain).connect(audio.destination);
      tone.start();
      tone.stop(audio.currentTime + 0.1);
    } catch (e) {
      // No sound on this page; the bell is only a courtesy.
    }
  }

  // --- Storage -----------------------------------------------------------------

  // The files live in the program's memory and are kept in IndexedDB as emscripten's
  // IDBFS keeps them (a database named after the folder, a record a path: time, mode,
  // contents), so that the files of earlier visits are found. IDBFS itself is not used:
  // it waits for ever on a full storage and takes some refusals for success.
  const kStorageVersion = 21, kStorageTable = 'FILE_DATA';
  // A save answers within this, whatever the storage does; the first load of the files
  // may take a little longer (the storage is opened).
  const kStorageDeadlineMs = 2000, kLoadDeadlineMs = 3000;
  const kStorageFull = 1, kStorageDenied = 2, kStorageFailed = 3;
  const kNoStorageNote = 'Хранилище браузера недоступно: файлы пропадут с закрытием страницы.';
  const kFullStorageNote = 'Хранилище браузера переполнено: файлы пропадут с закрытием страницы.';
  let database = null;  // the storage, open
  let keepsUnderWay = 0;

  function Within(promise, ms) {
    let timer = 0;
    const late = new Promise((resolve, reject) => { timer = setTimeout(() => reject(new Error('no answer')), ms); });
    return Promise.race([promise, late]).finally(() => clearTimeout(timer));
  }
  // Why the storage did not take the files, as keepFiles answers.
  function RefusalCode(error) {
    const name = error && (error.cause ? error.cause.name : error.name);
    if (name === 'QuotaExceededError') return kStorageFull;
    return error && error.denied ? kStorageDenied : kStorageFailed;
  }

  function OpenStorage() {
    if (database) return Promise.resolve(database);
    return new Promise((resolve, reject) => {
      const request = indexedDB.open(kHome, kStorageVersion);
      request.onupgradeneeded = () => {
        const db = request.result;
        const table = db.objectStoreNames.contains(kStorageTable) ? request.transaction.objectStore(kStorageTable)
                                                                  : db.createObjectStore(kStorageTable);
        if (!table.indexNames.contains('timestamp')) table.createIndex('timestamp', 'timestamp', { unique: false });
      };
      request.onsuccess = () => {
        const db = request.result;
        // The browser may close it (the site's data cleared): the next keep opens it again.
        db.onclose = db.onversionchange = () => {
          db.close();
          if (database === db) database = null;
        };
        database = db;
        resolve(db);
      };
      request.onerror = () => reject(request.error);
    }).catch((error) => {
      throw Object.assign(new Error('storage denied'), { denied: true, cause: error });
    });
  }
  function Transaction(db, mode) {
    try {
      return db.transaction([kStorageTable], mode);
    } catch (error) {
      if (database === db) database = null;  // closing: the next keep opens it again
      throw error;
    }
  }
  // Resolves when the transaction is done, rejects with its error when it is not (a
  // request that fails aborts it).
  function Finished(transaction) {
    return new Promise((resolve, reject) => {
      transaction.oncomplete = () => resolve();
      transaction.onabort = () => reject(transaction.error ?? new DOMException('aborted', 'AbortError'));
    });
  }
  function Exists(FS, path) {
    try {
      FS.lstat(path);
      return true;
    } catch (e) {
      return false;
    }
  }

  // The files of earlier visits into FS; kept learns what the storage holds. A file put
  // there meanwhile (one opened from the disk) stays as it is.
  async function LoadFiles(FS, kept) {
    const transaction = Transaction(await OpenStorage(), 'readonly');
    const records = [];
    transaction.objectStore(kStorageTable).openCursor().onsuccess = (event) => {
      const cursor = event.target.result;
      if (!cursor) return;
      records.push([cursor.key, cursor.value]);
      cursor.continue();
    };
    await Finished(transaction);
    // A folder before what it holds.
    records.sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));
    for (const [path, record] of records) {
      if (typeof path !== 'string' || !path.startsWith(`${kHome}/`)) continue;
      const time = new Date(record.timestamp).getTime();
      try {
        if (!Exists(FS, path)) {
          if (FS.isDir(record.mode))
            FS.mkdirTree(path, record.mode);
          else if (FS.isFile(record.mode))
            FS.writeFile(path, record.contents, { canOwn: true });
          else
            continue;
          FS.chmod(path, record.mode);
          FS.utime(path, time, time);
        }
        kept.set(path, time);
      } catch (e) {
        // A record this file system cannot take: left in the storage, untouched.
      }
    }
  }

  // The files and folders under the home folder: path -> mode and time of change.
  function LocalFiles(FS) {
    const files = new Map();
    const folders = [kHome];
    while (folders.length > 0) {
      const folder = folders.pop();
      for (const name of FS.readdir(folder)) {
        if (name === '.' || name === '..') continue;
        const path = `${folder}/${name}`;
        const stat = FS.lstat(path);
        if (FS.isDir(stat.mode))
          folders.push(path);
        else if (!FS.isFile(stat.mode))
          continue;  // links and devices are not kept
        files.set(path, { mode: stat.mode, time: stat.mtime.getTime() });
      }
    }
    return files;
  }

  // What changed since the storage last took the files, in one transaction: all of it
  // or nothing. Only what this page stored is ever removed, so the files another tab
  // keeps meanwhile stay.
  async function StoreChanges(FS, kept) {
    const local = LocalFiles(FS);
    const changed = [...local].filter(([path, file]) => kept.get(path) !== file.time);
    const gone = [...kept.keys()].filter((path) => !local.has(path));
    if (changed.length === 0 && gone.length === 0) return;
    const records = changed.map(([path, file]) => {
      const record = { timestamp: new Date(file.time), mode: file.mode };
      if (FS.isFile(file.mode)) record.contents = FS.readFile(path);
      return [path, record];
    });
    const transaction = Transaction(await OpenStorage(), 'readwrite');
    const table = transaction.objectStore(kStorageTable);
    for (const [path, record] of records) table.put(record, path);
    for (const path of gone) table.delete(path);
    await Finished(transaction);
    for (const [path, file] of changed) kept.set(path, file.time);
    for (const path of gone) kept.delete(path);
  }

  function ToBase64(bytes) {
    let s = '';
    for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(s);
  }
  function FromBase64(text) {
    const s = atob(text);
    const bytes = new Uint8Array(s.length);
    for (let i = 0; i < s.length; ++i) bytes[i] = s.charCodeAt(i);
    return bytes;
  }

  // The grid of a session that did not end through "Выход" waits for the next visit.
  function KeepSession(grid) {
    try {
      if (grid.every((b) => b === 0))
        localStorage.removeItem(kSessionKey);
      else
        localStorage.setItem(kSessionKey, ToBase64(grid));
    } catch (e) {
      // Storage may be off (a private window): then nothing is kept.
    }
  }
  function KeptSession() {
    try {
      const kept = localStorage.getItem(kSessionKey);
      return kept ? FromBase64(kept) : null;
    } catch (e) {
      return null;
    }
  }

  // A grid as a program file: 25 lines of 80 bytes, each ended by CR LF.
  function ProgramFile(grid) {
    const bytes = new Uint8Array(kFieldHeight * (kFieldWidth + 2));
    for (let y = 0; y < kFieldHeight; ++y) {
      bytes.set(grid.subarray(y * kFieldWidth, (y + 1) * kFieldWidth), y * (kFieldWidth + 2));
      bytes[y * (kFieldWidth + 2) + kFieldWidth] = 13;
      bytes[y * (kFieldWidth + 2) + kFieldWidth + 1] = 10;
    }
    return bytes;
  }

  // --- Links ---------------------------------------------------------------------

  async function Squeeze(bytes, how) {
    const stream = new Blob([bytes]).stream().pipeThrough(how);
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }
  // The grid in a fragment: its 2000 cells, deflated, in base64url. The fragment never
  // reaches a server.
  async function LinkOf(grid) {
    const packed = await Squeeze(grid, new CompressionStream('deflate-raw'));
    const text = ToBase64(packed).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
    return `${location.origin}${location.pathname}${location.search}#p=${text}`;
  }
  // The grid of a link; null for a broken one, or one that holds more than a grid.
  async function GridOfLink(fragment) {
    const match = /^#p=([A-Za-z0-9_-]*)$/.exec(fragment);
    if (!match) return null;
    try {
      const packed = FromBase64(match[1].replace(/-/g, '+').replace(/_/g, '/'));
      const cells = await Inflate(packed, kFieldCells);
      if (!cells) return null;
      const grid = new Uint8Array(kFieldCells);
      grid.set(cells);
      return grid;
    } catch (e) {
      return null;
    }
  }
  // The bytes deflated in packed, null when they are more than limit. The packed bytes go
  // in a little at a time, so that a few kilobytes that inflate to gigabytes cost no
  // more than a few.
  const kInflateStep = 1024;
  async function Inflate(packed, limit) {
    const inflate = new DecompressionStream('deflate-raw');
    const writer = inflate.writable.getWriter(), reader = inflate.readable.getReader();
    const feeding = (async () => {
      for (let at = 0; at < packed.length; at += kInflateStep) await writer.write(packed.subarray(at, at + kInflateStep));
      await writer.close();
    })();
    feeding.catch(() => {});  // a broken stream fails the reads too
    const bytes = new Uint8Array(limit);
    let length = 0;
    try {
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        if (value.length > limit - length) return null;
        bytes.set(value, length);
        length += value.length;
      }
      await feeding;
      return bytes.subarray(0, length);
    } finally {
      reader.cancel().catch(() => {});
    }
  }

  // --- Starting and ending -----------------------------------------------------------

  // start: { file, bytes, text } for a file of the user's, else the link's or the kept
  // grid.
  async function Start(start = {}) {
    if (current) current.End();
    const instance = new Instance();
    current = instance;
    const messages = [];
    const module = await SetkohodModule({
      page: instance,
      // Nothing comes on the standard input (emscripten would ask with a prompt).
      stdin: () => null,
      print: (text) => console.log(text),
      printErr: (text) => {
        console.warn(text);
        messages.push(text.replace(/^setkohod: /, ''));
        Note(messages.join('\n'));
      },
    });
    if (instance !== current) return;  // another start came meanwhile
    instance.module = module;
    module.FS.chdir(kHome);

    const args = [];
    let note = '';
    if (start.file) {
      module.FS.writeFile(`${kHome}/${start.file}`, start.bytes);
      if (start.text) args.push('--text');
      // A file named like an option is still a file; "-" alone would be the standard
      // input.
      args.push('--', start.file === '-' ? './-' : start.file);
    } else {
      let grid = null;
      if (location.hash) {
        grid = await GridOfLink(location.hash);
        note = grid ? 'Программа из ссылки.' : 'Ссылка повреждена: программы в ней нет.';
      }
      if (!grid && !location.hash) {
        grid = KeptSession();
        if (grid) note = 'Восстановлена сетка прошлого сеанса, не законченного выходом из меню.';
      }
      if (grid) {
        module.FS.writeFile('/tmp/setkohod.grid', ProgramFile(grid));
        args.push('/tmp/setkohod.grid');
        args.unshift('--grid');
      }
    }
    if (new URLSearchParams(location.search).has('debug')) args.splice(args[0] === '--grid' ? 1 : 0, 0, '--debug');
    if (instance !== current) return;
    Note(note);
    // The program draws at once; the files of earlier visits come in meanwhile, and the
    // keys typed wait for them.
    instance.keeping = Within(LoadFiles(module.FS, instance.kept), kLoadDeadlineMs).catch(() => {
      if (instance === current) Warn(kNoStorageNote);
    });
    instance.keeping.then(() => {
      instance.ready = true;
      if (instance.keys.length > 0) instance.Wake();
    });
    canvas.focus();
    instance.started = true;
    try {
      module.callMain(args);
    } catch (error) {
      Suspect(error);
    }
  }

  function Ended(instance, code) {
    if (instance !== current) return;
    if (code === 0) {
      try {
        localStorage.removeItem(kSessionKey);
      } catch (e) {
        // Nothing was kept.
      }
    } else {
      KeepSession(instance.Grid());
    }
    instance.KeepFiles().catch(() => {});
    context.fillStyle = '#000';
    context.fillRect(0, 0, kWidth, kHeight);
    instance.shown.fill(0xFF);
    Note((code === 0 ? 'СЕТКОХОД завершён.' : `СЕТКОХОД прерван (код ${code}).`) +
         ' Enter — начать снова.');
  }

  // A program stopped by a fault (a trap in the WebAssembly, an exception no one caught)
  // never parks again. Its screen stays, its grid is kept for the next start, and Enter
  // or a click starts again.
  function Suspect(reason) {
    const instance = current;
    if (!instance || !instance.started || instance.ended) return;
    // An error of the page's own leaves the program parked; one that stopped it does not.
    setTimeout(() => {
      if (instance === current && !instance.ended && !instance.parked) Stopped(instance, reason);
    }, 0);
  }
  function Stopped(instance, reason) {
    let grid = null;
    try {
      grid = instance.Grid();
    } catch (e) {
      // The grid the program's last wait kept stays.
    }
    instance.End();
    if (grid) KeepSession(grid);
    instance.KeepFiles().catch(() => {});
    // Without emscripten's advice on how it was built.
    const what = (reason instanceof Error ? reason.message : String(reason)).replace(/\. Build with .*$/, '');
    Note(`СЕТКОХОД остановлен сбоем (${what}). Сетка сохранена; Enter или щелчок — начать снова.`);
  }
  window.addEventListener('error', (event) => Suspect(event.error ?? event.message));
  window.addEventListener('unhandledrejection', (event) => Suspect(event.reason));

  // --- Keys ----------------------------------------------------------------------

  // The DOS key codes of a key event as the terminal backend gives them: an empty list
  // for a key that gives none but is still kept from the browser, null for one the
  // browser may have.
  function CodesOf(event, instance) {
    const key = event.key;
    if (event.isComposing || key === 'Dead' || key === 'Process') return null;
    if (instance.modifiedKeys && !event.altKey) {
      if (event.ctrlKey && kCtrlArrows[key] !== undefined) return [0, kCtrlArrows[key]];
      if (event.shiftKey && !event.ctrlKey && key.startsWith('Arrow')) return [0, 0x80 | kScanCodes[key]];
      const f = /^F([1-9]|10)$/.exec(key);
      if (event.shiftKey && !event.ctrlKey && f) return [0, kScanShiftF1 + Number(f[1]) - 1];
    }
    // The cursor, editing and function keys whatever modifiers are held, as the
    // terminal decodes them.
    if (kScanCodes[key] !== undefined) return [0, kScanCodes[key]];
    switch (key) {
      case 'Tab': return event.shiftKey ? [0, 15] : [9];
      case 'Enter': return [13];
      case 'Backspace': return [8];
      case 'Escape': return [27];
      default: break;
    }
    if (event.altKey && !event.ctrlKey) {
      const standIn = kAltStandIns[event.code];
      if (standIn !== undefined) return [standIn];
      PageCommand(event.code);
      return [];  // Alt and a character: no key of the DOS keyboard, as in the terminal
    }
    if (event.ctrlKey && !event.altKey) {
      const letter = /^Key([A-Z])$/.exec(event.code);
      if (letter) {
        const code = letter[1].charCodeAt(0) - 64;
        if (code === 3) return [kCtrlBreak];
        return [code === 10 ? 13 : code];  // Ctrl-J is a line feed: Enter
      }
      if (kCtrlPunctuation[event.code] !== undefined) return [kCtrlPunctuation[event.code]];
      return null;  // the browser's own (zoom and the like)
    }
    if ([...key].length === 1) {
      const byte = instance.module._SetkohodCp866Of(key.codePointAt(0));
      return byte >= 0 ? [byte] : [];
    }
    return null;
  }

  // Alt-O opens a file, Alt-S and Alt-E download the grid as a program file or as text,
  // Alt-L copies the link of the grid.
  function PageCommand(code) {
    switch (code) {
      case 'KeyO': picker.value = ''; picker.click(); return true;
      case 'KeyS': Download(current.Formatted(false), 'setkohod.bf'); return true;
      case 'KeyE': Download(current.Formatted(true), 'setkohod.txt'); return true;
      case 'KeyL': CopyLink(); return true;
      default: return false;
    }
  }

  function Download(bytes, name) {
    const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
    Note(`Сетка скачана как ${name}.`);
  }

  async function CopyLink() {
    const link = await LinkOf(current.Grid());
    history.replaceState(null, '', link);
    try {
      await navigator.clipboard.writeText(link);
      Note('Ссылка на программу скопирована и стоит в адресной строке.');
    } catch (e) {
      Note('Ссылка на программу стоит в адресной строке.');
    }
  }

  // A file from the user's disk goes into the browser's storage under its name and
  // the program starts again with it, as "setkohod FILE" would; a file with line feeds
  // and no carriage return is read as text.
  async function Open(file) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    let name = file.name.replace(/[\/\0]/g, '_');
    if (name === '' || name === '.' || name === '..') name = 'setkohod.bf';
    const text = bytes.includes(10) && !bytes.includes(13);
    Start({ file: name, bytes, text });
  }

  window.addEventListener('keydown', (event) => {
    UserActed();
    const instance = current;
    if (!instance || !instance.module) return;
    instance.pasteByKey = false;
    if (instance.ended) {
      if (event.key === 'Enter') {
        event.preventDefault();
        Start();
      }
      return;
    }
    // Ctrl-V in debugging mode's editor pastes the block copied; with none, the
    // browser's clipboard: the key is the browser's, which raises the paste below.
    if (instance.modifiedKeys && event.ctrlKey && !event.altKey && event.code === 'KeyV' &&
        !instance.module._SetkohodBlockCopied()) {
      instance.pasteByKey = true;
      return;
    }
    const codes = CodesOf(event, instance);
    if (codes === null) return;
    event.preventDefault();
    if (codes.length > 0) instance.Key(codes);
  });
  // A text pasted while debugging mode's editor waits lands as a block, whole (a byte 0
  // too) up to the terminal's cap; a longer one is dropped whole and the editor says why.
  // Elsewhere a paste gives nothing, as before.
  window.addEventListener('paste', (event) => {
    UserActed();
    const instance = current;
    if (!instance || !instance.module || instance.ended || !instance.modifiedKeys) return;
    event.preventDefault();
    const byKey = instance.pasteByKey;
    instance.pasteByKey = false;
    const text = event.clipboardData.getData('text');
    if (text === '') {
      // An empty clipboard: Ctrl-V is the editor's, which says it holds no block.
      if (byKey) instance.Key([kCtrlV]);
      return;
    }
    // Each UTF-16 unit is a byte of UTF-8 at least.
    if (text.length > kMaxPaste || new TextEncoder().encode(text).length > kMaxPaste) {
      instance.Key([0, kScanPasteTooLong]);
      return;
    }
    instance.pastes.push(text);
    instance.Key([0, kScanPaste]);
  });
  picker.addEventListener('change', () => {
    if (picker.files.length > 0) Open(picker.files[0]);
  });
  window.addEventListener('dragover', (event) => {
    event.preventDefault();
    document.body.classList.add('dropping');
  });
  window.addEventListener('dragleave', () => document.body.classList.remove('dropping'));
  window.addEventListener('pointerdown', UserActed);
  window.addEventListener('drop', (event) => {
    UserActed();
    event.preventDefault();
    document.body.classList.remove('dropping');
    if (event.dataTransfer.files.length > 0) Open(event.dataTransfer.files[0]);
  });
  canvas.addEventListener('click', () => {
    if (current && current.ended) Start();
  });
  // The mouse and touch taps on the canvas, mapped to cells as the terminal maps them.
  const CellAt = (event) => {
    const box = canvas.getBoundingClientRect();
    const x = Math.floor((event.clientX - box.left) / box.width * kColumns) + 1;
    const y = Math.floor((event.clientY - box.top) / box.height * kRows) + 1;
    return { x: Math.min(Math.max(x, 1), kColumns), y: Math.min(Math.max(y, 1), kRows) };
  };
  const Live = () => current && current.module && !current.ended ? current : null;
  canvas.addEventListener('pointerdown', (event) => {
    const instance = Live();
    if (!instance || event.button > 2) return;
    const at = CellAt(event);
    if (instance.Mouse(0, event.button, event.ctrlKey, at.x, at.y)) {
      instance.pressed = { ...at, button: event.button };
      event.preventDefault();
    }
  });
  canvas.addEventListener('pointermove', (event) => {
    const instance = Live();
    if (!instance || !instance.pressed || instance.pressed.button !== 0 || (event.buttons & 1) === 0) return;
    const at = CellAt(event);
    if (at.x === instance.pressed.x && at.y === instance.pressed.y) return;  // one report a cell
    instance.pressed = { ...at, button: 0 };
    instance.Mouse(2, 0, event.ctrlKey, at.x, at.y);
  });
  canvas.addEventListener('pointerup', (event) => {
    const instance = Live();
    if (!instance || !instance.pressed) return;
    const at = CellAt(event);
    instance.Mouse(1, instance.pressed.button, event.ctrlKey, at.x, at.y);
    instance.pressed = null;
  });
  canvas.addEventListener('wheel', (event) => {
    const instance = Live();
    if (!instance || event.deltaY === 0) return;
    const at = CellAt(event);
    if (instance.Mouse(event.deltaY < 0 ? 3 : 4, 0, event.ctrlKey, at.x, at.y)) event.preventDefault();
  }, { passive: false });
  // A right click is the debugger's while it takes the mouse, not the browser's menu.
  canvas.addEventListener('contextmenu', (event) => {
    if (Live() && current.modifiedKeys) event.preventDefault();
  });
  // The header: the page's commands as its keys give them, the other mode, the keys page
  // of the debugging mode, and example programs opened by their links. The canvas keeps
  // the keys.
  const kExamples = {
    hello: ['"!dlroW ,olleH">:#,_@'],
    loop: ['0>1+:.:9-v', ' ^       _@'],
    echo: ['>~,'],
    // A number from 1 to 64 drawn by six "?", kept at x = 0, y = 3; each guess told
    // "больше" or "меньше" until it is right.
    guess: [
      'v  >0v     >0v     >0v     >0v     >0v     >0v',
      '>0>?<>\\2*+>?<>\\2*+>?<>\\2*+>?<>\\2*+>?<>\\2*+>?<>\\2*+1+03pv',
      '   >1^     >1^     >1^     >1^     >1^     >1^',
      '',
      'v,,,,,,,,,,,,"Угадай 1-64:"                            <',
      '>&:.:03g`                     v',
      '^,,,,,,," меньше"$            _:03g-v',
      '^,,,,,,," больше"$                  _$"!онадагу ",,,,,,,,,@',
    ],
    // The primes below 80: the cells of y = 4 are the sieve, x = 1, y = 5 keeps the prime.
    sieve: [
      '2>:"O"`#@_:4g#v_:.:15p:+>:"O"`#v_:1\\4p15g+v',
      '                        ^                 <',
      ' ^          +1<',
      ' ^                       +1g51$<',
    ],
  };
  // The examples' letters: ASCII and the Russian alphabet, as code page 866 has them.
  const Cp866Of = (ch) => {
    const c = ch.codePointAt(0);
    if (c >= 0x410 && c <= 0x43f) return c - 0x410 + 0x80;
    if (c >= 0x440 && c <= 0x44f) return c - 0x440 + 0xe0;
    if (c === 0x401) return 0xf0;
    if (c === 0x451) return 0xf1;
    return c;
  };
  const debugging = new URLSearchParams(location.search).has('debug');
  const mode = document.getElementById('mode');
  mode.textContent = debugging ? 'Обычный режим' : 'Режим отладки';
  mode.href = `${location.pathname}${debugging ? '' : '?debug'}`;
  document.getElementById('keys-page').hidden = !debugging;
  header.addEventListener('click', async (event) => {
    const button = event.target.closest('button');
    if (!button) return;
    UserActed();
    const instance = Live();
    if (button.dataset.command && instance) PageCommand(button.dataset.command);
    if (button.id === 'keys-page' && instance) instance.Key([0, kScanF1]);
    if (button.dataset.example) {
      const grid = new Uint8Array(kFieldCells);
      kExamples[button.dataset.example].forEach((row, y) => {
        for (let x = 0; x < row.length; ++x) grid[y * kFieldWidth + x] = Cp866Of(row[x]);
      });
      location.hash = new URL(await LinkOf(grid)).hash;
      Start();
    }
    canvas.focus();
  });
  // The grid and the files are kept whenever the page may go away.
  window.addEventListener('pagehide', () => { if (current && !current.ended) current.Keep(); });
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden' && current && !current.ended) current.Keep();
  });
  window.addEventListener('resize', Fit);

  // What the tests and benches read.
  window.setkohodPage = {
    get instance() { return current; },
    get painted() { return painted; },
    get syncing() { return keepsUnderWay > 0; },
    rows: () => current.Rows(),
    attr: (x, y) => current.Attr(x, y),
  };

  fetch('font.bin')
    .then((response) => response.arrayBuffer())
    .then((buffer) => {
      font = new Uint8Array(buffer);
      Fit();
      requestAnimationFrame(Paint);
      return Start();
    })
    .catch((error) => Note(`СЕТКОХОД не запустился: ${error}`));
})();
