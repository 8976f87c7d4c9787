// The static server of `make serve-web` and the page's tests, on a folder of its own (no
// page build needed): what it serves, what it refuses, and its one-line failures.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { createServer, request } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Serve } from './serve.mjs';

const kScript = fileURLToPath(new URL('./serve.mjs', import.meta.url));
const work = mkdtempSync(join(tmpdir(), 'setkohod-serve-'));
const site = join(work, 'web');
let server;

// The raw path goes out as it is (no client normalises ".."); no answer in 10 s fails.
function Get(port, path) {
  return new Promise((resolve, reject) => {
    const call = request({ host: '127.0.0.1', port, path }, (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => resolve({ status: response.statusCode, type: response.headers['content-type'],
                                         body: Buffer.concat(chunks).toString() }));
    });
    call.on('error', reject);
    call.setTimeout(10000, () => call.destroy(new Error(`no answer to ${path}`)));
    call.end();
  });
}

// node serve.mjs ARGS...: its status and output, or, once it prints its address, the
// process itself (still running).
function Run(args) {
  return new Promise((resolve) => {
    const child = spawn(process.execPath, [kScript, ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    let err = '';
    child.stdout.on('data', (chunk) => {
      out += chunk;
      if (out.includes('\n')) resolve({ child, out, err });
    });
    child.stderr.on('data', (chunk) => { err += chunk; });
    child.on('exit', (status) => resolve({ status, out, err }));
  });
}

before(async () => {
  mkdirSync(join(site, 'sub'), { recursive: true });
  writeFileSync(join(site, 'index.html'), '<p>page</p>');
  writeFileSync(join(site, 'page.js'), 'page();');
  writeFileSync(join(site, 'sub', 'index.html'), 'sub');
  writeFileSync(join(work, 'secret.txt'), 'secret');
  mkdirSync(join(work, 'outside'));
  writeFileSync(join(work, 'outside', 'index.html'), 'secret');
  // A folder beside the site whose name begins with the site's.
  mkdirSync(join(work, 'web2'));
  writeFileSync(join(work, 'web2', 'index.html'), 'secret');
  symlinkSync(join(work, 'secret.txt'), join(site, 'out.txt'));
  symlinkSync(join(work, 'outside'), join(site, 'outdir'));
  symlinkSync('page.js', join(site, 'alias.js'));
  server = await Serve(site);
});
after(() => {
  server?.close();
  rmSync(work, { recursive: true, force: true });
});

test('serves the folder\'s files with their types, and 404 for anything else', async () => {
  const port = server.address().port;
  const cases = [
    ['/', 200, 'text/html; charset=utf-8', '<p>page</p>'],
    ['/page.js', 200, 'text/javascript; charset=utf-8', 'page();'],
    ['/sub/', 200, 'text/html; charset=utf-8', 'sub'],
    ['/%70age.js', 200, 'text/javascript; charset=utf-8', 'page();'],
    ['/alias.js', 200, 'text/javascript; charset=utf-8', 'page();'],  // a link that stays inside
    ['/sub', 404],
    ['/none.js', 404],
  ];
  for (const [path, status, type, body] of cases) {
    const got = await Get(port, path);
    assert.equal(got.status, status, path);
    if (type) assert.deepEqual([got.type, got.body], [type, body], path);
  }
});

test('nothing outside the folder, by links, dot segments or a neighbour\'s name', async () => {
  const port = server.address().port;
  for (const path of ['/out.txt', '/outdir/', '/outdir/index.html', '/../secret.txt', '/..%2fsecret.txt',
                      '/%2e%2e/secret.txt', '/sub/..%2f..%2fsecret.txt', '/..%2fweb2/', '/../web2/index.html']) {
    const got = await Get(port, path);
    assert.equal(got.status, 404, path);
    assert.doesNotMatch(got.body, /secret/, path);
  }
});

test('a path that does not decode is answered 400, and the server goes on', async () => {
  const port = server.address().port;
  for (const path of ['/%', '/%zz', '/%e0%a4%a', '/a%00.js']) {
    assert.equal((await Get(port, path)).status, 400, path);
    assert.equal((await Get(port, '/')).status, 200, `after ${path}`);
  }
});

test('from the command line: the address, WEB_PORT=0 a free port', async () => {
  const run = await Run([site, '0']);
  assert.ok(run.child, `it stopped: ${run.err}`);
  try {
    const port = Number(/^СЕТКОХОД: http:\/\/127\.0\.0\.1:(\d+)\/\n$/.exec(run.out)?.[1]);
    assert.ok(port > 0, run.out);
    assert.equal((await Get(port, '/')).status, 200);
  } finally {
    run.child.kill();
  }
});

test('from the command line: each failure is one line naming the way out, status 1', async () => {
  const busy = createServer();
  await new Promise((resolve) => busy.listen(0, '127.0.0.1', resolve));
  const taken = busy.address().port;
  try {
    const cases = [
      [[site, String(taken)], `port ${taken} is in use; choose another with WEB_PORT=N (make serve-web WEB_PORT=0 takes a free one)`],
      [[site, 'http'], 'WEB_PORT=http is no port: give 1-65535, or 0 for a free one'],
      [[site, '70000'], 'WEB_PORT=70000 is no port: give 1-65535, or 0 for a free one'],
      [[join(work, 'none'), '0'], `no folder ${join(work, 'none')} (make web builds it)`],
      [[], 'usage: node serve.mjs FOLDER [PORT]'],
    ];
    for (const [args, line] of cases) {
      const run = await Run(args);
      if (run.child) run.child.kill();
      assert.deepEqual([run.status, run.err, run.out], [1, `serve-web: ${line}\n`, ''], args.join(' '));
    }
  } finally {
    busy.close();
  }
});
