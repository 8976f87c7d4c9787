// A static server of the page's folder on 127.0.0.1, for the tests, the benches and
// `make serve-web`. Usage: node serve.mjs FOLDER [PORT] (0 or none: any free port).
import { createServer } from 'node:http';
import { readFile, realpath, stat } from 'node:fs/promises';
import { extname, join, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.bin': 'application/octet-stream',
};

// The file a request names, by its real path inside root (itself a real path); null for
// none there. Symbolic links are followed first, so one that leads out of root serves
// nothing; a path that does not decode throws URIError.
async function FileOf(root, url) {
  const path = decodeURIComponent(new URL(url, 'http://x').pathname);
  if (path.includes('\0')) throw new URIError('a NUL in the path');
  let real;
  try {
    real = await realpath(join(root, path.endsWith('/') ? `${path}index.html` : path));
  } catch {
    return null;
  }
  if (!real.startsWith(root + sep)) return null;
  return (await stat(real)).isFile() ? real : null;
}

function Answer(response, status, headers = {}, body = undefined) {
  response.writeHead(status, { 'Cache-Control': 'no-store', ...headers });
  response.end(body);
}

// Serves folder; resolves to the server once it listens (server.address().port), rejects
// with the listen error (a busy port: code EADDRINUSE).
export async function Serve(folder, port = 0) {
  const root = await realpath(folder);
  const server = createServer(async (request, response) => {
    try {
      const file = await FileOf(root, request.url);
      if (!file) return Answer(response, 404);
      const body = await readFile(file);
      Answer(response, 200, { 'Content-Type': kTypes[extname(file)] ?? 'application/octet-stream' }, body);
    } catch (error) {
      if (!response.headersSent) Answer(response, error instanceof URIError ? 400 : 404);
      else response.destroy();
    }
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => {
      server.off('error', reject);
      resolve(server);
    });
  });
}

// Every failure of `make serve-web` is one line on stderr and status 1.
function Fail(line) {
  console.error(`serve-web: ${line}`);
  process.exit(1);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [folder, portText = '8080'] = process.argv.slice(2);
  if (!folder) Fail('usage: node serve.mjs FOLDER [PORT]');
  const port = Number(portText);
  if (!/^[0-9]+$/.test(portText) || port > 65535) Fail(`WEB_PORT=${portText} is no port: give 1-65535, or 0 for a free one`);
  let server;
  try {
    server = await Serve(folder, port);
  } catch (error) {
    if (error.code === 'EADDRINUSE') {
      Fail(`port ${port} is in use; choose another with WEB_PORT=N (make serve-web WEB_PORT=0 takes a free one)`);
    }
    if (error.code === 'EACCES') Fail(`port ${port} needs root; choose another with WEB_PORT=N (WEB_PORT=0 takes a free one)`);
    if (error.code === 'ENOENT' || error.code === 'ENOTDIR') Fail(`no folder ${folder} (make web builds it)`);
    Fail(`${error.code ?? error.name}: ${error.message}`);
  }
  console.log(`СЕТКОХОД: http://127.0.0.1:${server.address().port}/`);
}
