// The web page's size and speed (make bench-web): the folder's files compressed with
// gzip -9, the steps per second of each bench program at delay 0 in headless Chromium
// beside the native full-screen run's (setkohod-bench), the frames the page paints
// during an endless run and how long it takes to answer Esc and the speed keys.
// Usage: node bench/web_bench.mjs WEB_FOLDER SETKOHOD_BENCH SETKOHOD_RUN [JSON]; JSON, if given,
// gets the figures for tools/bench-report.
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { gzipSync } from 'node:zlib';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Page, Start, WaitFor } from '../tests/web/browser.mjs';

const [folder, benchBinary, runner, jsonOut] = process.argv.slice(2);
const figures = { files: [], programs: [] };
const programs = join(dirname(fileURLToPath(import.meta.url)), 'programs');
const kNames = ['cell_counters', 'stack_arithmetic', 'stack_values', 'string_mode', 'self_modifying', 'trampolines', 'constant_divisors', 'printing'];

// Size.
let total = 0, packed = 0;
for (const name of readdirSync(folder).sort()) {
  const bytes = readFileSync(join(folder, name));
  const gz = gzipSync(bytes, { level: 9 }).length;
  total += bytes.length;
  packed += gz;
  figures.files.push({ name, bytes: bytes.length, gzip: gz });
  console.log(`${name.padEnd(16)} ${String(bytes.length).padStart(8)} B  gzip ${String(gz).padStart(8)} B`);
}
figures.total = { bytes: total, gzip: packed };
console.log(`${'the folder'.padEnd(16)} ${String(total).padStart(8)} B  gzip ${String(packed).padStart(8)} B\n`);

// The native full-screen figures.
const native = {};
const out = join(mkdtempSync(join(tmpdir(), 'setkohod-bench-')), 'native.json');
execFileSync(benchBinary, ['--benchmark_filter=^fullscreen/', `--benchmark_out=${out}`, '--benchmark_out_format=json'],
             { stdio: ['ignore', 'ignore', 'inherit'] });
const report = JSON.parse(readFileSync(out, 'utf8'));
for (const run of report.benchmarks) native[run.name.split('/')[1]] = run.items_per_second;

// A program file's steps, from the headless runner's --stats.
function StepsOf(file) {
  // Its output goes nowhere: printing's 7 MB would pass spawnSync's buffer and kill it.
  const result = spawnSync(runner, ['--stats', file], { encoding: 'utf8', stdio: ['ignore', 'ignore', 'pipe'] });
  const match = /(\d+)/.exec(result.stderr);
  if (!match) throw new Error(`no steps for ${file}: ${result.stderr}`);
  return Number(match[1]);
}

// The grid of a program file, as the page's link carries it.
function LinkGrid(file) {
  const grid = new Uint8Array(2000);
  const lines = readFileSync(file).toString('latin1').split('\r\n');
  for (let y = 0; y < 25 && y < lines.length; ++y)
    for (let x = 0; x < 80 && x < lines[y].length; ++x) grid[y * 80 + x] = lines[y].charCodeAt(x);
  return grid;
}

const session = await Start(folder);
try {
  const page = await Page.Open(session);
  figures.browser = (await session.browser.version()).replace(/^[^/]*\//, '');
  console.log(`${'program'.padEnd(20)} ${'native screen'.padStart(14)} ${'page'.padStart(14)} ${'page/native'.padStart(12)}`);
  for (const name of kNames) {
    const file = join(programs, `${name}.bf`);
    const steps = StepsOf(file);
    // The program comes in by a link, then runs from the editor at delay 0.
    const grid = Array.from(LinkGrid(file));
    const link = await page.page.evaluate(async (cells) => {
      const packed = new Uint8Array(await new Response(new Blob([new Uint8Array(cells)]).stream()
        .pipeThrough(new CompressionStream('deflate-raw'))).arrayBuffer());
      return btoa(String.fromCharCode(...packed)).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
    }, grid);
    await page.page.goto(`${session.base}#p=${link}`);
    await page.page.reload();  // a new fragment alone loads no page
    await page.Ready();
    await page.Menu(1);
    await page.WaitForText('F9-Запуск');
    await page.Press('F9');
    const seconds = await WaitFor(() => page.page.evaluate(() => {
      const i = window.setkohodPage.instance;
      return i.idleAt > i.keyAt && (i.idleAt - i.keyAt) / 1000;
    }), `the end of ${name}`, 600000);
    const rate = steps / seconds;
    const nativeRate = native[name];
    figures.programs.push({ name, native: nativeRate, page: rate });
    console.log(`${name.padEnd(20)} ${nativeRate.toPrecision(3).padStart(14)} ${rate.toPrecision(3).padStart(14)} ` +
                `${(100 * rate / nativeRate).toFixed(0).padStart(11)}%`);
  }

  // Frames and answers during a run that never ends: the frames painted, then each speed
  // key from delay 0 (answered when the program has taken it, with the delay it sets in
  // force, and given the page its thread back) and Esc (answered when the run has ended
  // and the editor waits for a key). "t" (30 s a step) comes last, on a run of its own,
  // which the next trial's reload ends.
  const kSpeedKeys = [['q', 0], ['w', 10], ['e', 300], ['r', 1000], ['t', 30000]];
  const answers = { Escape: [] };
  for (const [key] of kSpeedKeys) answers[key] = [];
  // The time from a key's event to its answer, in ms.
  const answer = async (name, delay) => {
    await page.page.evaluate(() => {
      const i = window.setkohodPage.instance;
      i.answeredAt = i.idleAt = 0;
    });
    await page.Press(name === 'Escape' ? 'Escape' : `Key${name.toUpperCase()}`);
    const ms = await WaitFor(() => page.page.evaluate((esc) => {
      const i = window.setkohodPage.instance, at = esc ? i.idleAt : i.answeredAt;
      return at > 0 && at >= i.keyAt && Math.max(at - i.keyAt, 0.01);
    }, name === 'Escape'), `the answer to ${name}`);
    if (name !== 'Escape') {
      const set = await page.page.evaluate(() => window.setkohodPage.instance.module._SetkohodStepDelay());
      if (set !== delay) throw new Error(`${name} left the delay at ${set} ms, not ${delay}`);
    }
    return ms;
  };
  const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  let fps = 0;
  for (let trial = 0; trial < 5; ++trial) {
    await page.page.goto(session.base);
    if (trial === 0) await page.page.evaluate(() => localStorage.clear());
    await page.page.reload();
    await page.Ready();
    if (trial === 0) {
      await page.EditAtTopLeft();
      await page.Type('1+:.');
    } else {
      await page.Menu(1);  // the grid of the session before is back
      await page.WaitForText('F9-Запуск');
    }
    await page.Press('F9');
    await pause(500);
    const before = await page.page.evaluate(() => ({ painted: window.setkohodPage.painted, at: performance.now() }));
    await pause(2000);
    const afterwards = await page.page.evaluate(() => ({ painted: window.setkohodPage.painted, at: performance.now() }));
    fps = Math.max(fps, (afterwards.painted - before.painted) * 1000 / (afterwards.at - before.at));
    for (const [key, delay] of kSpeedKeys.slice(0, -1)) {
      answers[key].push(await answer(key, delay));
      if (delay !== 0) {
        // Back to full speed, which the run takes after the step's delay.
        await page.Press('KeyQ');
        await WaitFor(() => page.page.evaluate(() => window.setkohodPage.instance.module._SetkohodStepDelay() === 0),
                      'the delay 0 again');
      }
      await pause(200);
    }
    answers.Escape.push(await answer('Escape'));
    await page.Press('F9');
    await pause(200);
    answers.t.push(await answer('t', 30000));
  }
  console.log(`\nendless run at delay 0: ${fps.toFixed(0)} frames a second painted (best of 5 runs of 2 s)`);
  console.log('answered in (ms, five tries each, from the key event):');
  for (const [name, ms] of Object.entries(answers)) {
    ms.sort((a, b) => a - b);
    console.log(`  ${name.padEnd(6)} ${ms.map((v) => v.toFixed(1).padStart(5)).join(' ')}`);
  }
  Object.assign(figures, { fps, answers });
  if (jsonOut) writeFileSync(jsonOut, JSON.stringify(figures, null, 1));
} finally {
  await session.Close();
}
