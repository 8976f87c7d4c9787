// The web page in headless Chromium, driven by real key events. SETKOHOD_WEB names the
// page's folder (make test-web builds it).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, writeFileSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { constants as zlibConstants, deflateRawSync, inflateRawSync } from 'node:zlib';
import { Page, Start, WaitFor } from './browser.mjs';

const kFolder = process.env.SETKOHOD_WEB;
let session;

before(async () => {
  assert.ok(kFolder && existsSync(join(kFolder, 'setkohod.wasm')), 'SETKOHOD_WEB names the built page');
  session = await Start(kFolder);
});
after(async () => { if (session) await session.Close(); });

// Each test in a browser context of its own: its own storage, as a new visitor's.
// prepare(page) runs before the page loads (Page.Open).
async function Fresh(address = '', prepare = null) {
  const context = await session.browser.createBrowserContext();
  const page = await Page.Open(session, address, context, prepare);
  return { page, context };
}
// Code to run in the page before its script: surroundings that fail.
function Before(code) { return (page) => page.page.evaluateOnNewDocument(code); }

// The 80 x 25 grid of a program whose first row is text (the rest empty).
function GridOf(firstRow) {
  const grid = new Array(2000).fill(0);
  for (let i = 0; i < firstRow.length; ++i) grid[i] = firstRow[i];
  return grid;
}
// Code page 866 bytes of a text, as the program keeps it.
function Cp866(text) {
  const kRussian = 'АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмноп';
  return [...text].map((ch) => {
    if (ch.codePointAt(0) < 128) return ch.codePointAt(0);
    const at = kRussian.indexOf(ch);
    if (at >= 0) return 128 + at;
    const high = 'рстуфхцчшщъыьэюя'.indexOf(ch);
    if (high >= 0) return 224 + high;
    throw new Error(`no byte for ${ch} here`);
  });
}

const kHello = '"тевирП",,,,,,@';  // prints Привет

test('the menu and the editor, drawn in the VGA font and the DOS palette', async () => {
  const { page, context } = await Fresh();
  try {
    const rows = await page.Rows();
    assert.match(rows[4], /СЕТКОХОД 1\.0\.1/);
    assert.equal(rows[7].slice(21, 37), '[*] Работать    ');
    // Down moves the marker to the second item, Up back to the first.
    await page.Press('ArrowDown');
    await page.WaitForRow(10, (row) => row.slice(21, 24) === '[*]', 'the marker on the second item');
    assert.equal((await page.Row(8)).slice(21, 24), '[ ]');
    await page.Press('ArrowUp');
    await page.WaitForRow(8, (row) => row.slice(21, 24) === '[*]', 'the marker back on the first');

    // The canvas holds the title's first letter as the font draws it, in the colours of
    // its attribute: every pixel of the cell.
    const title = (await page.Row(5)).indexOf('СЕТКОХОД') + 1;
    await WaitFor(() => page.page.evaluate(() => window.setkohodPage.painted > 0), 'a painted frame');
    const check = await page.page.evaluate(async (x, y) => {
      const font = new Uint8Array(await (await fetch('font.bin')).arrayBuffer());
      const instance = window.setkohodPage.instance;
      const cell = (y - 1) * 80 + (x - 1);
      const ch = instance.cells[cell * 2], attr = instance.cells[cell * 2 + 1];
      const canvas = document.getElementById('screen');
      const pixels = canvas.getContext('2d').getImageData((x - 1) * 8, (y - 1) * 16, 8, 16).data;
      const dos = [0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                   0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF];
      let wrong = 0, lit = 0;
      for (let row = 0; row < 16; ++row) {
        for (let col = 0; col < 8; ++col) {
          const on = (font[ch * 16 + row] >> (7 - col)) & 1;
          const want = dos[on ? attr & 15 : (attr >> 4) & 7];
          const at = (row * 8 + col) * 4;
          const got = (pixels[at] << 16) | (pixels[at + 1] << 8) | pixels[at + 2];
          if (got !== want) wrong++;
          lit += on;
        }
      }
      return { ch, attr, wrong, lit };
    }, title, 5);
    assert.equal(check.ch, 0x91, 'the cell holds С');
    assert.ok(check.lit > 10, 'the glyph has pixels lit');
    assert.equal(check.wrong, 0, `pixels unlike the font in its colours: ${JSON.stringify(check)}`);
    assert.notEqual(check.attr & 15, (check.attr >> 4) & 7, 'the letter stands out from its background');

    // Enter opens the editor, F8 goes back.
    await page.Press('Enter');
    await page.WaitForRow(27, (row) => row.includes('F9-Запуск F8-Меню'), 'the editor\'s hint');
    await page.Press('F8');
    await page.WaitForText('[*] Работать', 'the menu again');
    assert.deepEqual(page.errors, []);
  } finally {
    await context.close();
  }
});

test('keys reach the program as the terminal gives them, and the browser keeps none', async () => {
  const { page, context } = await Fresh();
  try {
    await page.page.evaluate(() => { window.stillThisPage = true; });
    await page.EditAtTopLeft();
    // Keys without a character code are typed into the grid as their scan codes.
    const extended = [['F1', 59], ['F2', 60], ['F3', 61], ['F4', 62], ['F5', 63], ['F6', 64], ['F7', 65],
                      ['F10', 68], ['F11', 133], ['F12', 134], ['Home', 71], ['End', 79], ['PageUp', 73],
                      ['PageDown', 81], ['Insert', 82], ['Delete', 83],
                      // held modifiers change none of them, as in the terminal
                      ['Home', 71, { ctrl: true }], ['F3', 61, { shift: true }], ['End', 79, { alt: true }]];
    for (const [key, , held] of extended) await page.Press(key, held);
    // Letters of both alphabets and the code page's other characters: their bytes.
    await page.Type('zЖё№');
    const expected = [...extended.map(([, code]) => code), 122, 134, 241, 252];
    await WaitFor(async () => (await page.Grid())[expected.length - 1] !== 0, 'the keys in the grid');
    assert.deepEqual((await page.Grid()).slice(0, expected.length), expected);
    assert.ok(await page.page.evaluate(() => window.stillThisPage), 'F5 did not reload the page');

    // Control codes, read by "~" and printed by ".": one run each, on an empty grid
    // where the pointer goes through empty cells to the cursor's.
    await page.Press('F8');
    await page.Menu(4);
    await page.Type('~.@');
    const controls = [
      ['Ctrl-A', 1, () => page.Press('KeyA', { ctrl: true })],
      ['Ctrl-S', 19, () => page.Press('KeyS', { ctrl: true })],
      ['Ctrl-F', 6, () => page.Press('KeyF', { ctrl: true })],
      ['Ctrl-J', 13, () => page.Press('KeyJ', { ctrl: true })],
      ['Ctrl-[', 27, () => page.Press('BracketLeft', { ctrl: true })],
      ['Tab', 9, () => page.Press('Tab')],
      ['Enter', 13, () => page.Press('Enter')],
      ['Backspace', 8, () => page.Press('Backspace')],
      ['Alt-W for Ctrl-W', 23, () => page.Press('KeyW', { alt: true })],
      ['Alt-T for Ctrl-T', 20, () => page.Press('KeyT', { alt: true })],
      ['Alt-N for Ctrl-N', 14, () => page.Press('KeyN', { alt: true })],
      ['Shift-Tab', 0, () => page.Press('Tab', { shift: true })],
    ];
    for (const [name, code, press] of controls) {
      await page.Press('F9');
      await press();
      await WaitFor(async () => (await page.Output()).trim() === `${code}`, `${name} printed as ${code}`)
        .catch(async (e) => { throw new Error(`${e.message}; output "${await page.Output()}"`); });
    }
    assert.deepEqual(page.errors, []);
  } finally {
    await context.close();
  }
});

test('a program typed with Cyrillic letters runs and prints on the output line', async () => {
  const { page, context } = await Fresh();
  try {
    await page.EditAtTopLeft();
    await page.Type(kHello);
    await WaitFor(async () => (await page.Grid())[14] === 64, 'the program in the grid');
    assert.deepEqual((await page.Grid()).slice(0, 15), Cp866(kHello));
    await page.Press('F9');
    await WaitFor(async () => (await page.Output()) === 'Привет', 'Привет on the output line');
    assert.deepEqual(page.errors, []);
  } finally {
    await context.close();
  }
});

test('Esc ends a run at delay 0 that never ends, and the page stays live meanwhile', async () => {
  const { page, context } = await Fresh();
  try {
    await page.EditAtTopLeft();
    await page.Type('1+:.');  // counts and prints for ever
    await page.Press('F9');
    const first = await page.WaitForRow(27, (row) => /\d+ \d+ /.test(row), 'the count on the output line');
    const painted = await page.page.evaluate(() => window.setkohodPage.painted);
    // A frozen page answers neither: the run goes on, new frames reach the canvas, and
    // a timer of the page's own still fires.
    await WaitFor(async () => (await page.Row(27)) !== first, 'the output moving on');
    await WaitFor(() => page.page.evaluate((before) => window.setkohodPage.painted >= before + 10, painted),
                  'ten new frames painted during the run');
    assert.ok(await page.page.evaluate(() => new Promise((resolve) => setTimeout(() => resolve(true), 50))));
    await page.Press('Escape');
    // The run is over when the editor takes keys again: a letter goes into the grid
    // at the cursor, the top left cell, where no run would let it.
    await page.Type('x');
    await WaitFor(async () => (await page.Grid())[4] === 120, 'the editor taking keys after Esc');
    const settled = await page.Output();
    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.equal(await page.Output(), settled, 'the output stands still once the run has ended');
    assert.deepEqual((await page.Grid()).slice(0, 5), Cp866('1+:.x'));
    assert.deepEqual(page.errors, []);
  } finally {
    await context.close();
  }
});

// The block loop leaves "&" and "~" to its caller, so that only the caller waits (and
// unwinds to the page): each must still wait for its answer after a stretch at full
// speed, in the plain run and in the debugging mode's.
test('"&" and "~" answered after a run at full speed, plain and debugged; the help pages', async () => {
  for (const address of ['', '?debug']) {
    const { page, context } = await Fresh(address);
    try {
      // Counts down from 255 by blocks, then reads a number and a key and prints both.
      await page.EditAtTopLeft();
      await page.Type('>1-:v');
      await page.Press('ArrowDown');
      await page.PressTimes('ArrowLeft', 5);
      await page.Type('^   _&.~.@');
      await WaitFor(async () => (await page.Grid())[89] === 64, `the program in the grid (${address})`);
      // Keys come only once the program waits for one with none left: a key typed
      // during the run would be the run's (and dropped).
      const waiting = (what) => WaitFor(() => page.page.evaluate(() => {
        const i = window.setkohodPage.instance;
        return i.waiting !== null && i.keys.length === 0 && i.idleAt >= i.keyAt;
      }), `${what} (${address})`);
      await page.Press('F9');
      await waiting('"&" waiting for its answer');
      await page.Type('42');
      await page.Press('Enter');
      await waiting('"~" waiting for its key');
      assert.match(await page.Output(), / 42$/);
      await page.Type('Ж');
      await page.WaitForText(' 42 134', `both answers printed (${address})`);
      assert.deepEqual(page.errors, []);
    } finally {
      await context.close();
    }
  }

  // The help: a page of text, scrolled by a key, left by Esc.
  const { page, context } = await Fresh();
  try {
    await page.Menu(5);
    await page.WaitForText('Система команд Befunge', 'the help');
    const top = (await page.Rows()).slice(1, 10).join('\n');
    await page.PressTimes('ArrowDown', 3);
    await WaitFor(async () => (await page.Rows()).slice(1, 10).join('\n') !== top, 'the help scrolled');
    await page.Press('Escape');
    await page.WaitForText('[*] Работать', 'the menu after the help');
    assert.deepEqual(page.errors, []);
  } finally {
    await context.close();
  }
});

test('a save and a load through the dialogs give the same grid, across a reload', async () => {
  const { page, context } = await Fresh();
  try {
    await page.EditAtTopLeft();
    await page.Type(kHello);
    await page.Press('F8');
    await page.Menu(3);
    await page.WaitForText('Сохранение проги');
    await page.Type('проба.bf');
    await page.Press('Enter');
    await page.WaitForText('[*] Работать', 'the menu after the save');
    const saved = await page.page.evaluate(() => {
      const stat = window.setkohodPage.instance.module.FS.stat('/home/web_user/проба.bf');
      return { mode: stat.mode & 0o777, size: stat.size };
    });
    assert.deepEqual(saved, { mode: 0o644, size: 2050 }, 'a program file the next load may read');
    await WaitFor(() => page.page.evaluate(() => !window.setkohodPage.syncing), 'the storage written');

    // After a reload the grid of the unfinished session is back, with a note.
    await page.page.reload();
    await page.Ready();
    assert.match(await page.Note(), /Восстановлена сетка/);
    assert.deepEqual(await page.Grid(), GridOf(Cp866(kHello)));

    // An empty grid, then the file loaded from the browser's storage.
    await page.Menu(4);
    await page.WaitForText('F9-Запуск');
    await WaitFor(async () => (await page.Grid()).every((b) => b === 0), 'the new, empty grid');
    await page.Press('F8');
    await page.Menu(2);
    await page.WaitForText('Открытие проги');
    await page.Type('проба.bf');
    await page.Press('Enter');
    await page.WaitForText('[*] Работать', 'the menu after the load');
    assert.deepEqual(await page.Grid(), GridOf(Cp866(kHello)));
    await page.WaitForText('"тевирП",,,,,,@', 'the loaded grid on the screen');
    assert.deepEqual(page.errors, []);
  } finally {
    await context.close();
  }
});

test('a page left during a run keeps the program, not what "p" wrote into the grid', async () => {
  const { page, context } = await Fresh();
  try {
    await page.EditAtTopLeft();
    await page.Type('"Z"01p>');  // writes Z into the first cell of row 2, for ever
    await page.Press('F9');
    await page.WaitForRow(2, (row) => row.startsWith('Z'), 'the cell "p" wrote');
    await page.page.reload();
    await page.Ready();
    assert.match(await page.Note(), /Восстановлена сетка/);
    assert.deepEqual(await page.Grid(), GridOf(Cp866('"Z"01p>')));
    assert.deepEqual(page.errors, []);
  } finally {
    await context.close();
  }
});

test('a link made from a grid opens with that grid, and ?debug starts the debugging mode', async () => {
  const { page, context } = await Fresh();
  let other;
  try {
    await page.EditAtTopLeft();
    await page.Type(kHello);
    await page.Press('KeyL', { alt: true });
    const link = await WaitFor(() => page.page.evaluate(() => location.hash.startsWith('#p=') && location.href), 'the link');
    // The note comes once the clipboard has answered, after the address changed.
    await WaitFor(async () => /Ссылка на программу/.test(await page.Note()), 'the note of the link');
    // A visitor of its own opens it, in the debugging mode.
    const address = link.slice(session.base.length).replace('#', '?debug#');
    other = await Fresh(address);
    assert.equal(await other.page.Note(), 'Программа из ссылки.');
    assert.deepEqual(await other.page.Grid(), GridOf(Cp866(kHello)));
    await other.page.Menu(1);
    await other.page.WaitForText('F2-Точка', 'the debugging mode\'s hint');
    // A broken link says so and starts empty.
    const broken = await Fresh('#p=AAAA');
    assert.match(await broken.page.Note(), /Ссылка повреждена/);
    assert.ok((await broken.page.Grid()).every((b) => b === 0));
    await broken.context.close();
  } finally {
    await context.close();
    if (other) await other.context.close();
  }
});

test('the debugging mode steps forward and back, and takes the speed keys during a run', async () => {
  const { page, context } = await Fresh('?debug');
  try {
    await page.EditAtTopLeft();
    await page.Type('12+.@');
    const panel = async () => (await page.Rows()).find((row) => row.includes('Шагов:')) ?? '';
    const pointer = async () => (await page.Rows()).find((row) => row.includes('Указатель:')) ?? '';
    await page.Press('F7');
    await WaitFor(async () => /Шагов: 0\b.*пауза/.test(await panel()), 'the run paused before its first step');
    await page.Press('F7');
    await page.Press('F7');
    await WaitFor(async () => /Шагов: 2\b/.test(await panel()), 'two steps');
    assert.match(await pointer(), /столбец 3\b/);
    await page.Press('F6');
    await WaitFor(async () => /Шагов: 1\b/.test(await panel()), 'one step back');
    assert.match(await pointer(), /столбец 2\b/);
    // The stack as it was after one step: 1 on top.
    assert.match((await page.Rows()).find((row) => row.includes('Стек:')), /глубина 101\b/);
    await page.Press('Escape');
    await WaitFor(async () => /Шагов: 1\b.*прервана/.test(await panel()), 'the run ended by Esc');

    // A run that never ends: the delay keys reach it and Esc ends it.
    await page.PressTimes('ArrowLeft', 5);
    await page.Type('1+:. ');  // the space over the old "@"
    await page.Press('F9');
    await WaitFor(async () => /работает/.test(await panel()), 'the run going');
    await page.Press('KeyE');
    await WaitFor(async () => /Задержка: 300 мс/.test(await panel()), 'delay 300 ms');
    await page.Press('KeyQ');
    await WaitFor(async () => /Задержка: 0 мс/.test(await panel()), 'delay 0 again');
    await page.Press('Escape');
    // Keys typed before the run has ended are the run's, dropped at its end.
    await WaitFor(async () => /прервана/.test(await panel()), 'the endless run ended by Esc');
    await page.Type('y');
    await WaitFor(async () => (await page.Grid())[5] === 121, 'the editor taking keys after Esc');
    assert.deepEqual(page.errors, []);
  } finally {
    await context.close();
  }
});

test('the debugging mode\'s editor takes Ctrl and Shift with the arrows, Shift-F2, and Ctrl-V from the clipboard', async () => {
  const { page, context } = await Fresh('?debug');
  try {
    await page.EditAtTopLeft();
    // Ctrl-Down: typing goes down the column.
    await page.Press('ArrowDown', { ctrl: true });
    await page.Type('ab');
    await WaitFor(async () => { const g = await page.Grid(); return g[0] === 97 && g[80] === 98; }, 'typed down');
    // With no block copied, Ctrl-V pastes the browser's clipboard, a real paste: a block
    // at the cursor, one line a row.
    await page.Paste('Ж1\n23');
    await WaitFor(async () => {
      const g = await page.Grid();
      return g[160] === 0x86 && g[161] === 49 && g[240] === 50 && g[241] === 51;
    }, 'the clipboard pasted as a block');
    // Shift-Right twice selects three cells of row 3; Ctrl-X cuts them. Now Ctrl-V is the
    // editor's again: the block cut, at the cursor, not the clipboard's two rows.
    await page.Press('ArrowRight', { shift: true });
    await page.Press('ArrowRight', { shift: true });
    await page.Press('KeyX', { ctrl: true });
    await WaitFor(async () => (await page.Grid())[160] === 0, 'the selection cut');
    await page.Paste('Ж1\n23');
    await WaitFor(async () => (await page.Grid())[162] === 0x86, 'the block pasted');
    assert.deepEqual((await page.Grid()).slice(160, 164), [0, 0, 0x86, 49]);
    assert.equal((await page.Grid())[242], 0, 'nothing of the clipboard\'s second row');
    // A breakpoint and a watch, then Shift-F2 takes both away.
    await page.Press('F2');
    await page.Press('F3');
    await page.Press('F2', { shift: true });
    await page.Press('F7');
    await page.WaitForText('Точки останова: нет', 'no breakpoints left');
    await page.WaitForText('Наблюдение: нет', 'no watches left');
    assert.deepEqual(page.errors, []);
  } finally {
    await context.close();
  }
});

test('"Выход" ends the program cleanly and it starts again', async () => {
  const { page, context } = await Fresh();
  try {
    await page.EditAtTopLeft();
    await page.Type('@');
    await page.Press('F8');
    await page.Menu(6);
    await WaitFor(async () => /завершён.*Enter — начать снова/.test(await page.Note()), 'the note of the end');
    assert.equal(await page.page.evaluate(() => window.setkohodPage.instance.ended), true);
    assert.equal(await page.page.evaluate(() => localStorage.getItem('setkohod.session')), null,
                 'nothing kept after a clean end');
    await page.Press('Enter');
    await page.Ready();
    await page.WaitForText('[*] Работать', 'the menu of the new start');
    assert.ok((await page.Grid()).every((b) => b === 0));
    assert.deepEqual(page.errors, [], 'no uncaught error on the page');
  } finally {
    await context.close();
  }
});

test('Ctrl-C ends the program with status 255 and keeps the grid for the next start', async () => {
  const { page, context } = await Fresh();
  try {
    await page.EditAtTopLeft();
    await page.Type('1+:.');
    await page.Press('F9');
    await page.WaitForRow(27, (row) => /\d+ \d+ /.test(row), 'the run going');
    await page.Press('KeyC', { ctrl: true });
    await WaitFor(async () => /прерван \(код 255\)/.test(await page.Note()), 'the note of Ctrl-C');
    await page.Press('Enter');
    await page.Ready();
    assert.match(await page.Note(), /Восстановлена сетка/);
    assert.deepEqual(await page.Grid(), GridOf(Cp866('1+:.')));
    assert.deepEqual(page.errors, []);
  } finally {
    await context.close();
  }
});

test('the screen fits the window, from a large screen to a phone; a smaller window scrolls to all of it', async () => {
  const { page, context } = await Fresh();
  try {
    for (const [width, height] of [[1920, 1080], [1366, 657], [1280, 720], [800, 600], [390, 844], [300, 300]]) {
      await page.page.setViewport({ width, height });
      const box = await WaitFor(() => page.page.evaluate(async (w) => {
        if (window.innerWidth !== w) return null;
        // Fitted once the resize has come through: its event comes before a frame.
        await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
        const r = document.getElementById('screen').getBoundingClientRect();
        return { top: r.top + window.scrollY, left: r.left + window.scrollX, bottom: r.bottom + window.scrollY,
                 right: r.right + window.scrollX, high: document.scrollingElement.scrollHeight,
                 wide: document.scrollingElement.scrollWidth };
      }, width), `the page at ${width} x ${height}`);
      const what = `${width} x ${height}: ${JSON.stringify(box)}`;
      assert.ok(box.top >= 0 && box.left >= 0, what);
      if (width >= 390) assert.ok(box.bottom <= height + 0.5 && box.right <= width + 0.5, `all in the window at ${what}`);
      else assert.ok(box.bottom <= box.high + 0.5 && box.right <= box.wide + 0.5, `all reachable by scrolling at ${what}`);
    }
    await page.page.setViewport({ width: 700, height: 860 });
    assert.deepEqual(page.errors, []);
  } finally {
    await context.close();
  }
});

test('the page explains itself: a header with the commands, the other mode and examples opened by their links', async () => {
  const { page, context } = await Fresh();
  try {
    const header = await page.page.$eval('#top', (h) => h.textContent);
    assert.match(header, /СЕТКОХОД — редактор, пошаговый интерпретатор и отладчик программ на Befunge/);
    assert.match(header, /Alt-O открыть/);
    assert.equal(await page.page.$eval('#mode', (a) => a.getAttribute('href')), '/?debug');
    assert.equal(await page.page.$eval('#keys-page', (b) => b.hidden), true);
    await page.page.click('button[data-example="loop"]');
    const loop = GridOf([...'0>1+:.:9-v'].map((ch) => ch.charCodeAt(0)));
    for (const [x, ch] of [...' ^       _@'].entries()) loop[80 + x] = ch.charCodeAt(0);
    await WaitFor(async () => JSON.stringify(await page.Grid()) === JSON.stringify(loop), 'the loop example\'s grid');
    assert.match(await page.page.evaluate(() => location.hash), /^#p=[A-Za-z0-9_-]+$/);
    assert.equal(await page.Note(), 'Программа из ссылки.');
    await page.page.click('button[data-example="hello"]');
    await WaitFor(async () => (await page.Grid())?.[0] === '"'.charCodeAt(0) && (await page.Grid())[80] === 0,
                  'the hello example\'s grid');
    // The sieve runs as its comment says.
    await page.page.click('button[data-example="sieve"]');
    await WaitFor(async () => (await page.Grid())?.[0] === '2'.charCodeAt(0), 'the sieve\'s grid');
    await page.WaitForText('[*] Работать');
    await page.Press('Enter');
    await page.Press('F9');
    await WaitFor(async () => (await page.Output()) === ' 2 3 5 7 11 13 17 19 23 29 31 37 41 43 47 53 59 61 67 71 73 79',
                  'the primes below 80');
    // The guessing game, its Russian texts in code page 866, won by halving.
    await page.page.click('button[data-example="guess"]');
    await WaitFor(async () => (await page.Grid())?.[81] === '0'.charCodeAt(0), 'the guessing game\'s grid');
    await page.WaitForText('[*] Работать');
    await page.Press('Enter');
    await page.Press('F9');
    await WaitFor(async () => (await page.Output()).startsWith('Угадай 1-64:'), 'the game\'s question');
    // Halving wins in at most six guesses. The line scrolls on as it fills, so an answer
    // is known by the number the program printed before it.
    let [low, high, guesses] = [1, 64, 0];
    for (;;) {
      const guess = Math.floor((low + high) / 2);
      await page.Type(`${guess}`);
      await page.Press('Enter');
      const said = await WaitFor(async () => {
        const answer = (await page.Output()).match(/(\d+) (больш|меньш|угадан)\S*$/);
        return answer && Number(answer[1]) === guess ? answer[2] : null;
      }, `the answer to ${guess}`);
      ++guesses;
      if (said === 'угадан') break;
      if (said === 'больш') low = guess + 1; else high = guess - 1;
      assert.ok(low <= high && guesses < 6, `the game's answers hold together: ${said} at ${guess}`);
    }
    assert.deepEqual(page.errors, []);
  } finally {
    await context.close();
  }
  const debug = await Fresh('?debug');
  try {
    assert.equal(await debug.page.page.$eval('#mode', (a) => a.getAttribute('href')), '/');
    await debug.page.Press('Enter');
    await debug.page.WaitForRow(27, (row) => row.includes('F2-Точка'), 'the debugging editor');
    await debug.page.page.click('#keys-page');
    await debug.page.WaitForRow(1, (row) => row.includes('Клавиши отладки'), 'the keys page from the header');
  } finally {
    await debug.context.close();
  }
});

// The screen position of a cell's middle, for real mouse events on the canvas.
async function CellPoint(page, x, y) {
  const box = await page.page.evaluate(() => {
    const r = document.getElementById('screen').getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height };
  });
  return { x: box.left + (x - 0.5) * box.width / 80, y: box.top + (y - 0.5) * box.height / 50 };
}

test("the mouse in the debugging mode: the menu, a click and a drag in the editor, a finger's tap and drag; none in the normal mode", async () => {
  const { page, context } = await Fresh('?debug');
  try {
    await page.WaitForText('[*] Работать');
    let at = await CellPoint(page, 30, 8);  // "[ ] Работать"
    await page.page.mouse.click(at.x, at.y);
    await page.WaitForRow(27, (row) => row.includes('F2-Точка'), 'the editor, opened by a click');
    at = await CellPoint(page, 30, 10);
    await page.page.mouse.click(at.x, at.y);
    await page.Type('Z');
    await WaitFor(async () => (await page.Grid())[9 * 80 + 29] === 'Z'.charCodeAt(0), 'Z where the click was');
    const from = await CellPoint(page, 2, 2), to = await CellPoint(page, 4, 3);
    await page.page.mouse.move(from.x, from.y);
    await page.page.mouse.down();
    await page.page.mouse.move(to.x, to.y, { steps: 4 });
    await page.page.mouse.up();
    await page.Press('F12');
    await page.WaitForRow(34, (row) => row.includes('Блок: 3 x 2 (2,2)'), 'the block dragged');
    await page.Press('F12');
    // A finger: a tap puts the cursor on the cell, a drag selects.
    const session = await page.page.target().createCDPSession();
    await session.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 1 });
    const touch = async (type, point) => session.send('Input.dispatchTouchEvent',
      { type, touchPoints: point ? [{ x: point.x, y: point.y }] : [] });
    at = await CellPoint(page, 40, 12);
    await touch('touchStart', at);
    await touch('touchEnd');
    await page.Type('T');
    await WaitFor(async () => (await page.Grid())[11 * 80 + 39] === 'T'.charCodeAt(0), 'T where the tap was');
    await touch('touchStart', await CellPoint(page, 10, 15));
    for (const [x, y] of [[11, 15], [12, 16], [13, 17]]) await touch('touchMove', await CellPoint(page, x, y));
    await touch('touchEnd');
    await page.Press('F12');
    await page.WaitForRow(34, (row) => row.includes('Блок: 4 x 3 (10,15)'), 'the block a finger dragged');
    assert.deepEqual(page.errors, []);
  } finally {
    await context.close();
  }
  const plain = await Fresh();
  try {
    await plain.page.WaitForText('[*] Работать');
    const at = await CellPoint(plain.page, 30, 18);  // "[ ] Выход": a click is no choice here
    await plain.page.page.mouse.click(at.x, at.y);
    await plain.page.Press('ArrowDown');
    await plain.page.WaitForRow(10, (row) => row.slice(21, 24) === '[*]', 'the menu, still there');
  } finally {
    await plain.context.close();
  }
});

test('a file from the disk opens, and the grid downloads as a program file and as text', async () => {
  const { page, context } = await Fresh();
  const work = mkdtempSync(join(tmpdir(), 'setkohod-web-'));
  try {
    const file = join(work, 'привет.txt');
    writeFileSync(file, `${kHello}\n`);
    const [chooser] = await Promise.all([page.page.waitForFileChooser(), page.Press('KeyO', { alt: true })]);
    await chooser.accept([file]);
    await WaitFor(async () => (await page.Grid())?.[0] === 34, 'the opened file in the grid');
    assert.deepEqual(await page.Grid(), GridOf(Cp866(kHello)));
    // Its name is what Ctrl-F brings back in the dialogs, as after "setkohod FILE".
    await page.Menu(3);
    await page.WaitForText('Сохранение проги');
    await page.Press('KeyF', { ctrl: true });
    await page.WaitForText('привет.txt', 'the name brought back');
    await page.Press('Escape');
    await page.Press('Enter');
    await page.WaitForText('[*] Работать');

    await page.cdp.send('Page.setDownloadBehavior', { behavior: 'allow', downloadPath: work });
    await page.Press('KeyS', { alt: true });
    await page.Press('KeyE', { alt: true });
    const program = join(work, 'setkohod.bf'), text = join(work, 'setkohod.txt');
    await WaitFor(() => existsSync(program) && existsSync(text), 'both downloads');
    const bytes = [...readFileSync(program)];
    assert.equal(bytes.length, 2050);
    assert.deepEqual(bytes.slice(0, 82), [...GridOf(Cp866(kHello)).slice(0, 80), 13, 10]);
    assert.equal(readFileSync(text, 'utf8'), `${kHello}\n`);
    assert.deepEqual(page.errors, []);
  } finally {
    await context.close();
    rmSync(work, { recursive: true, force: true });
  }
});

// Storages that fail, as the page's surroundings: turned off (a browser that denies the
// site its storage), aborting every write, never answering. A full one is a quota.
const kStorageDenied = Before(() => {
  IDBFactory.prototype.open = () => { throw new DOMException('The user denied access to storage.', 'SecurityError'); };
});
const kStorageAborting = Before(() => {
  const put = IDBObjectStore.prototype.put;
  IDBObjectStore.prototype.put = function (...args) {
    const request = put.apply(this, args);
    this.transaction.abort();
    return request;
  };
});
const kStorageSilent = Before(() => { IDBFactory.prototype.open = () => ({}); });
const kStorageFull = (page) => page.cdp.send('Storage.overrideQuotaForOrigin', { origin: page.origin, quotaSize: 1 });
const kNoStorage = 'Хранилище браузера недоступно';

// The files a page of the context has after the storage's files came in.
async function StoredNames(context) {
  const page = await Page.Open(session, '', context);
  await WaitFor(() => page.page.evaluate(() => window.setkohodPage.instance.ready), 'the storage read');
  const names = await page.page.evaluate(() => window.setkohodPage.instance.module.FS.readdir('/home/web_user'));
  await page.page.close();
  return names.filter((name) => name !== '.' && name !== '..');
}

test('a save the storage refuses says so in the dialog; nothing it refused is called saved', async () => {
  const faults = [
    ['full', kStorageFull, 'нет места на диске'],
    ['denied', kStorageDenied, 'нет доступа'],
    ['aborting every write', kStorageAborting, 'сбой ввода-вывода'],
    ['never answering', kStorageSilent, 'сбой ввода-вывода'],
  ];
  for (const [name, fault, reason] of faults) {
    const { page, context } = await Fresh('', fault);
    try {
      await page.EditAtTopLeft();
      await page.Type(kHello);
      await page.Press('F8');
      await page.Menu(3);
      await page.WaitForText('Сохранение проги');
      await page.Type('проба.bf');
      await page.Press('Enter');
      await page.WaitForText(`Не сохранено: ${reason}`, `the refusal of a storage ${name}`);
      // The program goes on: the key closes the box and the menu takes keys.
      await page.Press('Escape');
      await page.WaitForText('[*] Работать', `the menu after the refusal (${name})`);
      await page.Press('ArrowDown');
      await page.WaitForRow(10, (row) => row.slice(21, 24) === '[*]', `the menu taking keys (${name})`);
      if (fault === kStorageFull) await page.cdp.send('Storage.overrideQuotaForOrigin', { origin: page.origin });
      assert.deepEqual(await StoredNames(context), [], `nothing stored by a storage ${name}`);
      assert.deepEqual(page.errors, []);
    } finally {
      await context.close();
    }
  }
});

test('a storage that cannot be used says so, and the note stays until the user acts', async () => {
  const link = deflateRawSync(Buffer.from(GridOf(Cp866(kHello)))).toString('base64url');
  for (const [name, fault] of [['denied', kStorageDenied], ['never answering', kStorageSilent]]) {
    const { page, context } = await Fresh(`#p=${link}`, fault);
    try {
      await WaitFor(async () => (await page.Note()).includes(kNoStorage), `the note of a storage ${name}`);
      // The program waits for a key with nothing more to come; both notes stand.
      await WaitFor(() => page.page.evaluate(() => {
        const i = window.setkohodPage.instance;
        return i.ready && i.waiting !== null;
      }), `the program waiting (${name})`);
      const note = await page.Note();
      assert.ok(note.includes(kNoStorage) && note.includes('Программа из ссылки.'), note);
      await page.Press('ArrowDown');
      await WaitFor(async () => !(await page.Note()).includes(kNoStorage), `the note gone after a key (${name})`);
      assert.equal(await page.Note(), 'Программа из ссылки.');
    } finally {
      await context.close();
    }
  }
});

// 1400 MiB of zeros in a link of 1.9 MB: a mebibyte's deflate, flushed so that it may be
// repeated, 1400 times, then an empty last block.
function LinkBomb(mebibytes) {
  const mebibyte = deflateRawSync(Buffer.alloc(1 << 20), { level: 9, finishFlush: zlibConstants.Z_FULL_FLUSH });
  return Buffer.concat([...new Array(mebibytes).fill(mebibyte), Buffer.from([0x03, 0x00])]);
}

test('a link holds at most a grid: more is refused as broken, a link bomb at once', async () => {
  assert.equal(inflateRawSync(LinkBomb(2)).length, 2 << 20, 'the bomb is a deflate stream of its size');
  const bomb = LinkBomb(1400).toString('base64url');
  assert.ok(bomb.length > 1.8e6 && bomb.length < 2e6, `a link of ${bomb.length} characters`);
  const grid = GridOf(Cp866(kHello));
  const links = [
    ['a grid\'s 2000 cells', Buffer.from(grid), 'Программа из ссылки.', grid],
    ['a cell more', Buffer.from([...grid, 64]), 'Ссылка повреждена: программы в ней нет.', new Array(2000).fill(0)],
  ];
  for (const [name, cells, note, expected] of links) {
    const { page, context } = await Fresh(`#p=${deflateRawSync(cells).toString('base64url')}`);
    try {
      assert.equal(await page.Note(), note, name);
      assert.deepEqual(await page.Grid(), expected, name);
    } finally {
      await context.close();
    }
  }
  const { page, context } = await Fresh(`#p=${bomb}`);
  try {
    assert.equal(await page.Note(), 'Ссылка повреждена: программы в ней нет.');
    assert.ok((await page.Grid()).every((b) => b === 0));
    assert.deepEqual(page.errors, []);
  } finally {
    await context.close();
  }
});

test('a file dropped on the page is a file, whatever its name', async () => {
  const { page, context } = await Fresh();
  const work = mkdtempSync(join(tmpdir(), 'setkohod-web-'));
  try {
    for (const name of ['-d', '--help', '--text', '-']) {
      const program = `"${name}"@`;
      writeFileSync(join(work, name), `${program}\n`);
      await page.Drop(join(work, name));
      await WaitFor(async () => {
        const g = await page.Grid();
        return g && g.slice(0, program.length).every((b, i) => b === program.charCodeAt(i));
      }, `the file ${name} in the grid`).catch(async (e) => { throw new Error(`${e.message}; note "${await page.Note()}"`); });
      assert.deepEqual(await page.Grid(), GridOf(Cp866(program)));
      assert.equal(await page.Note(), '', `no complaint about ${name}`);
    }
    assert.deepEqual(page.errors, []);
  } finally {
    await context.close();
    rmSync(work, { recursive: true, force: true });
  }
});

test('a clipboard text is pasted whole up to 1 MiB of UTF-8; a longer one is dropped and the editor says why', async () => {
  const { page, context } = await Fresh('?debug');
  try {
    await page.EditAtTopLeft();
    await page.Type('xyz');
    await page.Press('Home');
    const tooLong = 'Вставка отклонена: текст длиннее 1 МиБ';
    const pastes = [
      // name, text, the first cells after it, the editor's note
      ['a byte past the cap', { repeat: 'd', times: (1 << 20) + 1 }, 'xyz', tooLong],
      ['past the cap in UTF-8 only', { repeat: 'Ж', times: (1 << 19) + 1 }, 'xyz', tooLong],
      ['a byte 0 inside', 'a\u0000b', 'a\u0000b', 'Текст вставлен'],
      ['the cap itself, one line', { repeat: 'c', times: 1 << 20 }, 'c'.repeat(80), 'Текст вставлен, не поместившееся отброшено'],
    ];
    for (const [name, text, cells, note] of pastes) {
      await page.Paste(text);
      // The status window, shown for a refusal, holds the note of the paste.
      await page.WaitForText(note, `the note of ${name}`);
      assert.deepEqual((await page.Grid()).slice(0, cells.length), Cp866(cells), name);
      // Any key forgets the note, so the next paste's is its own.
      const row = (await page.Rows()).findIndex((r) => r.includes(note)) + 1;
      await page.Press('ArrowRight');
      await page.Press('ArrowLeft');
      await page.WaitForRow(row, (r) => !r.includes(note), `the note of ${name} forgotten`);
    }
    assert.deepEqual(page.errors, []);
  } finally {
    await context.close();
  }
});

// Faults that stop the program, each of the page's surroundings: memory the browser does
// not give (a trap: the WebAssembly aborts), a message port that fails in the middle of
// a run (an exception that no one catches).
test('a fault stops the program: the note says so, the grid stays, Enter or a click starts again', async () => {
  const kMemoryRefused = Before(() => {
    WebAssembly.Memory.prototype.grow = () => { throw new RangeError('WebAssembly.Memory.grow(): Out of memory'); };
  });
  const kPortsFail = Before(() => {
    const post = MessagePort.prototype.postMessage;
    MessagePort.prototype.postMessage = function (...args) {
      if (window.portsFail) throw new DOMException('The port is gone.', 'InvalidStateError');
      return post.apply(this, args);
    };
  });
  const faults = [
    ['a trap, restarted by Enter', '?debug', kMemoryRefused, kHello, async (page) => {
      // A mebibyte of line feeds: a million lines, more memory than the program has.
      await page.Paste({ repeat: '\n', times: 1 << 20 }, { paste: 'key' });
    }, (page) => page.Press('Enter')],
    ['an exception, restarted by a click', '', kPortsFail, '1+:.', async (page) => {
      await page.Press('F9');
      await page.WaitForRow(27, (row) => /\d+ \d+ /.test(row), 'the run going');
      await page.page.evaluate(() => { window.portsFail = true; });
    }, (page) => page.page.mouse.click(300, 300)],
  ];
  for (const [name, address, fault, program, fail, restart] of faults) {
    const { page, context } = await Fresh(address, fault);
    try {
      await page.EditAtTopLeft();
      await page.Type(program);
      await WaitFor(async () => (await page.Grid())[program.length - 1] !== 0, `the program typed (${name})`);
      await fail(page);
      await WaitFor(async () => /остановлен сбоем.*Enter или щелчок — начать снова/.test(await page.Note()),
                    `the note of ${name}`).catch(async (e) => { throw new Error(`${e.message}; note "${await page.Note()}"`); });
      assert.ok((await page.Row(1)).startsWith(program), `the screen stays (${name})`);
      const lit = await page.page.evaluate(() => {
        const data = document.getElementById('screen').getContext('2d').getImageData(0, 0, 640, 16).data;
        let n = 0;
        for (let i = 0; i < data.length; i += 4) n += data[i] | data[i + 1] | data[i + 2] ? 1 : 0;
        return n;
      });
      assert.ok(lit > 0, `the grid still on the canvas (${name})`);
      await page.page.evaluate(() => { window.portsFail = false; });
      await restart(page);
      await page.Ready();
      assert.match(await page.Note(), /Восстановлена сетка/, name);
      assert.deepEqual(await page.Grid(), GridOf(Cp866(program)), name);
    } finally {
      await context.close();
    }
  }
});

test('the page draws at once, before the storage answers, and its keys wait for the files; a favicon', async () => {
  const context = await session.browser.createBrowserContext();
  try {
    // A file saved on an earlier visit, which ended through "Выход" (no grid kept).
    const first = await Page.Open(session, '', context);
    await first.EditAtTopLeft();
    await first.Type(kHello);
    await first.Press('F8');
    await first.Menu(3);
    await first.WaitForText('Сохранение проги');
    await first.Type('ранее.bf');
    await first.Press('Enter');
    await first.Menu(6);
    await WaitFor(async () => /завершён/.test(await first.Note()), 'the first visit ended');
    await first.page.close();

    // The storage answers only when the test lets it.
    const page = await Page.Open(session, '', context, Before(() => {
      const open = IDBFactory.prototype.open;
      let release;
      const held = new Promise((resolve) => { release = resolve; });
      window.releaseStorage = () => release();
      IDBFactory.prototype.open = function (...args) {
        let request = null;
        const later = {
          get result() { return request.result; },
          get error() { return request.error; },
          get transaction() { return request.transaction; },
        };
        held.then(() => {
          request = open.apply(this, args);
          for (const on of ['onsuccess', 'onerror', 'onupgradeneeded', 'onblocked'])
            request[on] = (event) => later[on] && later[on](event);
        });
        return later;
      };
    }));
    await page.WaitForText('[*] Работать', 'the menu drawn');
    await WaitFor(() => page.page.evaluate(() => window.setkohodPage.painted > 0), 'the menu painted');
    // Keys typed meanwhile, for the load dialog: they wait, with the program, for the files.
    await page.Menu(2);
    await page.Type('ранее.bf');
    await page.Press('Enter');
    await WaitFor(() => page.page.evaluate(() => {
      const i = window.setkohodPage.instance;
      return i.waiting !== null && i.keys.length === 3 + 8 + 1;  // Down (0, 80), Enter, the name, Enter
    }), 'the keys waiting');
    await page.page.evaluate(() => window.releaseStorage());
    await WaitFor(async () => (await page.Grid())[14] === 64, 'the file of the earlier visit loaded');
    assert.deepEqual(await page.Grid(), GridOf(Cp866(kHello)));

    assert.ok(await page.page.evaluate(() => new Promise((resolve) => {
      const icon = new Image();
      icon.onload = () => resolve(icon.width > 0);
      icon.onerror = () => resolve(false);
      icon.src = document.querySelector('link[rel~="icon"]')?.href ?? '';
    })), 'the favicon is an image');
    assert.deepEqual(page.failedLoads, [], 'nothing the page asked for was missing');
    assert.deepEqual(page.errors, []);
  } finally {
    await context.close();
  }
});
