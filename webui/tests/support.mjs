// Shared by the page tests: a loopback server for the built page and the
// artefacts folder for screenshots.
import { createServer } from 'node:http';
import { readFile, mkdir } from 'node:fs/promises';
import { extname, join, normalize } from 'node:path';

const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };

export async function servePage(root) {
  const server = createServer(async (req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname)).replace(/^\/+/, '');
    try {
      const body = await readFile(join(root, path || 'index.html'));
      res.writeHead(200, { 'content-type': types[extname(path || 'index.html')] ?? 'application/octet-stream' });
      res.end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  server.unref();
  return { url: `http://127.0.0.1:${server.address().port}/index.html`, close: () => server.close() };
}

export async function artefactsDir(name) {
  const dir = join(process.env.ZELK_ARTEFACTS_DIR || 'artefacts', name);
  await mkdir(dir, { recursive: true });
  return dir;
}

export const sleepFree = (page, predicate, arg) => page.waitForFunction(predicate, arg, { timeout: 10000 });
