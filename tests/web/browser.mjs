// What the page's tests and benches share: headless Chromium on the page's folder,
// keys sent as real key events through the DevTools protocol, the screen read back.
import { mkdtempSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import puppeteer from 'puppeteer-core';
import { Serve } from './serve.mjs';

// Every wait polls for its condition until this many seconds have passed.
export const kDeadlineMs = 1000 * Number(process.env.SETKOHOD_TEST_DEADLINE ?? 30);

function ChromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  // Debian's /usr/bin/chromium is a wrapper script around this.
  return existsSync('/usr/lib/chromium/chromium') ? '/usr/lib/chromium/chromium' : '/usr/bin/chromium';
}

// The page's folder served on 127.0.0.1 and a browser of its own, with a fresh profile.
export async function Start(folder) {
  const server = await Serve(folder);
  const profile = mkdtempSync(join(tmpdir(), 'setkohod-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync'];
  // Chromium's sandbox refuses to run as root; nowhere else is it turned off.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  // A call to a page that no longer answers fails at the deadline, as every wait does.
  const browser = await puppeteer.launch({ executablePath: ChromiumPath(), headless: false, userDataDir: profile, args,
                                           protocolTimeout: kDeadlineMs });
  const base = `http://127.0.0.1:${server.address().port}/`;
  return {
    browser,
    base,
    async Close() {
      await browser.close();
      server.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

export async function WaitFor(condition, what, deadlineMs = kDeadlineMs) {
  const end = Date.now() + deadlineMs;
  const late = Symbol('late');
  for (;;) {
    // A page that no longer answers (a frozen one) fails here too, at the deadline.
    let timer;
    const last = await Promise.race([
      condition(), new Promise((resolve) => { timer = setTimeout(resolve, Math.max(0, end - Date.now()), late); })]);
    clearTimeout(timer);
    if (last && last !== late) return last;
    if (Date.now() > end) throw new Error(`waited ${deadlineMs} ms in vain for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

// One page of the program: keys in, screen out.
export class Page {
  // prepare(page) runs before the page loads: the place to make its surroundings fail.
  static async Open(session, address = '', context = null, prepare = null) {
    const page = await (context ?? session.browser).newPage();
    await page.setViewport({ width: 700, height: 860 });
    const p = new Page(page, await page.createCDPSession(), new URL(session.base).origin);
    if (prepare) await prepare(p);
    await page.goto(session.base + address);
    await p.Ready();
    return p;
  }

  constructor(page, cdp, origin) {
    this.page = page;
    this.cdp = cdp;
    this.origin = origin;
    this.errors = [];
    this.failedLoads = [];
    page.on('pageerror', (error) => this.errors.push(error.message));
    page.on('response', (response) => { if (response.status() >= 400) this.failedLoads.push(response.url()); });
  }

  // A new instance has shown its first frame (the menu, unless the program ended).
  async Ready() {
    await WaitFor(() => this.page.evaluate(() => {
      const p = window.setkohodPage;
      return p && p.instance && p.instance.module && p.instance.presents > 0;
    }), 'the program\'s first frame');
  }

  Rows() { return this.page.evaluate(() => window.setkohodPage.rows()); }
  async Row(y) { return (await this.Rows())[y - 1]; }
  // The grid; null while a new instance is still loading.
  Grid() {
    return this.page.evaluate(() => {
      const instance = window.setkohodPage.instance;
      return instance && instance.module ? Array.from(instance.Grid()) : null;
    });
  }
  Note() { return this.page.evaluate(() => document.getElementById('note').textContent); }
  Presents() { return this.page.evaluate(() => window.setkohodPage.instance.presents); }

  async WaitForText(text, what = JSON.stringify(text)) {
    return WaitFor(async () => (await this.Rows()).some((row) => row.includes(text)), what);
  }
  async WaitForRow(y, test, what) {
    return WaitFor(async () => { const row = await this.Row(y); return test(row) ? row : null; }, what);
  }

  // A named key (puppeteer's names: 'F7', 'ArrowUp', 'KeyL', ...) with modifiers held.
  async Press(name, { alt = false, ctrl = false, shift = false } = {}) {
    const held = [alt && 'Alt', ctrl && 'Control', shift && 'Shift'].filter(Boolean);
    for (const key of held) await this.page.keyboard.down(key);
    await this.page.keyboard.press(name);
    for (const key of held.reverse()) await this.page.keyboard.up(key);
  }
  async PressTimes(name, times) {
    for (let i = 0; i < times; ++i) await this.Press(name);
  }
  // Characters as a keyboard types them: a key event with the character each, any
  // alphabet (puppeteer's own typing sends letters it has no key for as text input,
  // which raises no key event).
  async Type(text) {
    for (const ch of text) {
      await this.cdp.send('Input.dispatchKeyEvent', { type: 'keyDown', key: ch, text: ch, unmodifiedText: ch });
      await this.cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', key: ch });
    }
  }

  // A text put on the browser's clipboard, then pasted by real key events: Ctrl-V, or
  // the Paste key of some keyboards (paste: 'key'). text may be { repeat, times }, made
  // in the page.
  async Paste(text, { paste = 'ctrl-v' } = {}) {
    await this.page.browserContext().overridePermissions(this.origin, ['clipboard-read', 'clipboard-write',
                                                                       'clipboard-sanitized-write']);
    await this.page.evaluate((t) => navigator.clipboard.writeText(typeof t === 'string' ? t : t.repeat.repeat(t.times)),
                             text);
    const key = paste === 'key' ? { key: 'Paste', code: 'Paste', windowsVirtualKeyCode: 0 }
                                : { key: 'v', code: 'KeyV', windowsVirtualKeyCode: 86, modifiers: 2 };
    if (paste !== 'key') {
      await this.cdp.send('Input.dispatchKeyEvent',
                          { type: 'rawKeyDown', key: 'Control', code: 'ControlLeft', windowsVirtualKeyCode: 17, modifiers: 2 });
    }
    await this.cdp.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', ...key, commands: ['paste'] });
    await this.cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', ...key });
    if (paste !== 'key') await this.cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', key: 'Control', code: 'ControlLeft', windowsVirtualKeyCode: 17 });
  }
  // A file of the disk dropped on the screen, as a mouse drags it there.
  async Drop(path) {
    const data = { items: [], files: [path], dragOperationsMask: 1 };
    for (const type of ['dragEnter', 'dragOver', 'drop']) await this.cdp.send('Input.dispatchDragEvent', { type, x: 320, y: 400, data });
  }

  // The main menu's item n (1-6), from the menu as it starts (the marker on the first).
  async Menu(n) {
    await this.WaitForText('СЕТКОХОД 1.0.1', 'the menu');
    await this.PressTimes('ArrowDown', n - 1);
    await this.Press('Enter');
  }
  // From the menu into the editor, the cursor on the top left cell (it starts at 12, 5).
  async EditAtTopLeft() {
    await this.Menu(1);
    await this.WaitForText('F9-Запуск', 'the editor');
    await this.PressTimes('ArrowLeft', 11);
    await this.PressTimes('ArrowUp', 4);
  }
  // What the output line (row 27, inside the frame) shows.
  async Output() { return (await this.Row(27)).slice(1, 79).trimEnd(); }
}
