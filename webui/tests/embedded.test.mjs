// End to end in the browser engine users get: the main window of a host
// program over real stores, driven through the DevTools protocol. The page
// gets its snapshot, finds a dictation written after it opened, swaps the
// hotkeys in the preferences file, adds a term to dictionary.json, and cannot
// reach anything outside its bundled files.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { promisify } from 'node:util';
import { createServer } from 'node:http';
import { mkdtempSync, readFileSync, existsSync, rmSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import puppeteer from 'puppeteer-core';
import { artefactsDir } from './support.mjs';

const hostPath = process.env.ZELK_MAIN_WINDOW_HOST;
const skip = !process.env.DISPLAY ? 'needs an X display (run under tools/desktop-session.sh)'
  : !hostPath ? 'ZELK_MAIN_WINDOW_HOST is not set' : false;

let host, browser, page, root, lines = [], outsider, outsiderHits = 0, devtoolsPort;

// Under AddressSanitizer: Debian's QtWebEngine frees some of Chromium's own
// objects with a mismatched sized delete when a page goes away. That is inside
// the library, not ours, so only that one check is turned off for the host.
const asanOptions = process.env.ASAN_OPTIONS ? { ASAN_OPTIONS: `${process.env.ASAN_OPTIONS}:new_delete_type_mismatch=0` } : {};

async function waitFor(what, check, timeout = 20000) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}
const sawLine = (line) => waitFor(`"${line}" from the host`, () => lines.includes(line));
const readJson = (path) => (existsSync(path) ? JSON.parse(readFileSync(path, 'utf8')) : null);
const prefsFile = () => join(root, 'config', 'Zelk', 'preferences.json');
const dictionaryFile = () => join(root, 'data', 'Zelk', 'dictionary.json');

async function freePort() {
  const s = createServer();
  await new Promise((ok) => s.listen(0, '127.0.0.1', ok));
  const port = s.address().port;
  await new Promise((ok) => s.close(ok));
  return port;
}

// The window runs in a process of its own, started anew at every show.
const connectBrowser = (port) => waitFor('the DevTools endpoint', async () => {
  try { return await puppeteer.connect({ browserURL: `http://127.0.0.1:${port}`, defaultViewport: null, protocolTimeout: 15000 }); } catch { return null; }
});

async function mainPage() {
  return waitFor('the page target', async () => {
    for (const p of await browser.pages()) if (p.url().startsWith('qrc:/WebUI/')) return p;
    return null;
  });
}

async function openPanel(name) {
  await page.click(`#tab-${name}`);
  await page.waitForSelector(`.content.page-${name}`);
}

before(async () => {
  if (skip) return;
  root = mkdtempSync(join(tmpdir(), 'zelk-mainwindow-'));
  outsider = createServer((req, res) => { outsiderHits++; res.end('outside'); });
  await new Promise((ok) => outsider.listen(0, '127.0.0.1', ok));
  const port = devtoolsPort = await freePort();
  const started = Date.now();
  host = spawn(hostPath, [], {
    env: {
      ...process.env,
      ...asanOptions,
      XDG_CONFIG_HOME: join(root, 'config'), XDG_DATA_HOME: join(root, 'data'), XDG_CACHE_HOME: join(root, 'cache'),
      QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
      // The sandbox refuses to run as root; only tests turn it off.
      QTWEBENGINE_CHROMIUM_FLAGS: process.getuid?.() === 0 ? '--no-sandbox' : '',
      ZELK_APPEARANCE: 'light',
    },
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  let buffer = '';
  host.stdout.on('data', (d) => {
    buffer += d;
    let i;
    while ((i = buffer.indexOf('\n')) >= 0) { lines.push(buffer.slice(0, i)); buffer = buffer.slice(i + 1); }
  });
  await sawLine('shown');
  browser = await connectBrowser(port);
  page = await mainPage();
  await page.waitForSelector('.shell[data-ready="true"]', { timeout: 20000 });
  console.log(`# main window: page ready ${Date.now() - started} ms after the host started`);
  console.log(`# main window: ${memoryMiB(host.pid)} MiB resident across the host and its browser processes`);
});

after(async () => {
  browser?.disconnect();
  if (host && host.exitCode === null) {
    host.stdin.write('quit\n');
    await new Promise((ok) => { host.on('exit', ok); setTimeout(() => { host.kill(); ok(); }, 5000); });
  }
  outsider?.close();
  if (root) rmSync(root, { recursive: true, force: true });
});

// Resident memory of a process and all its descendants.
function memoryMiB(pid) {
  const children = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(name));
    } catch { /* gone */ }
  }
  let kb = 0;
  const walk = (p) => {
    try { kb += Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${p}/status`, 'utf8'))?.[1] ?? 0); } catch { /* gone */ }
    for (const c of children.get(p) ?? []) walk(c);
  };
  walk(pid);
  return Math.round(kb / 1024);
}

test('the page runs inside the application and receives its snapshot', { skip }, async () => {
  assert.equal(await page.evaluate(() => window.__ZELK_NATIVE__), true);
  assert.equal(await page.evaluate(() => typeof window.zelkReceive), 'function');
  // No models in this HOME: the first-run guide offers the download.
  await page.waitForSelector('.guide [data-cmd=asrModelDownload]');
  const shots = await artefactsDir('webui-embedded');
  await page.screenshot({ path: join(shots, 'overview-first-run-light.png') });
});

// What a screen reader sees, through the accessibility bus (AT-SPI) as it asks.
const run = promisify(execFile);
const gdbusCall = async (...args) => (await run('gdbus', ['call', ...args], { encoding: 'utf8' })).stdout;
const refsIn = (text) => [...text.matchAll(/\('([^']+)', (?:objectpath )?'([^']+)'\)/g)].map((m) => ({ bus: m[1], path: m[2] }));
const stringIn = (text) => /'((?:[^'\\]|\\.)*)'/.exec(text)?.[1] ?? '';

// The names of every push button of every application on the bus.
async function accessibleButtons() {
  const address = stringIn(await gdbusCall('--session', '--dest', 'org.a11y.Bus', '--object-path', '/org/a11y/bus',
    '--method', 'org.a11y.Bus.GetAddress'));
  const call = (ref, method, ...params) => gdbusCall('--address', address, '--dest', ref.bus, '--object-path', ref.path,
    '--method', method, ...params);
  const names = [];
  const queue = refsIn(await call({ bus: 'org.a11y.atspi.Registry', path: '/org/a11y/atspi/accessible/root' },
    'org.a11y.atspi.Accessible.GetChildren'));
  for (let seen = 0; queue.length && seen < 4000; ++seen) {
    const node = queue.shift();
    try {
      const [role, children] = await Promise.all([call(node, 'org.a11y.atspi.Accessible.GetRoleName'),
        call(node, 'org.a11y.atspi.Accessible.GetChildren')]);
      if (stringIn(role) === 'push button') {
        names.push(stringIn(await call(node, 'org.freedesktop.DBus.Properties.Get', 'org.a11y.atspi.Accessible', 'Name')));
      }
      queue.push(...refsIn(children).filter((r) => r.path !== '/org/a11y/atspi/null'));
    } catch { /* gone while walking */ }
  }
  return names;
}

test('screen readers reach the page\'s controls by their names', { skip, timeout: 120000 }, async () => {
  const label = await page.$eval('.hero [data-cmd=startDictation]', (b) => {
    const copy = b.cloneNode(true);
    copy.querySelectorAll('kbd').forEach((k) => k.remove());
    return copy.textContent.trim();
  });
  const names = await waitFor('the page\'s buttons on the accessibility bus', async () => {
    const found = await accessibleButtons();
    return found.some((n) => n.includes(label)) && found;
  }, 60000);
  assert.deepEqual(names.filter((n) => !n.trim()), [], `every button has a name: ${JSON.stringify(names)}`);
});

test('the page tests\' snapshot has the shape of the one the application sends', { skip }, async () => {
  // Record the init message of a reload, then compare its members with the
  // snapshot the page tests replay in Chromium.
  await page.evaluateOnNewDocument(() => {
    let receive;
    Object.defineProperty(window, 'zelkReceive', {
      configurable: true,
      get: () => receive,
      set: (f) => { receive = (m) => { if (m.event === 'init') window.__recordedInit = m.data; return f(m); }; },
    });
  });
  await page.reload();
  await page.waitForSelector('.shell[data-ready="true"]', { timeout: 20000 });
  const real = await page.evaluate(() => window.__recordedInit);
  const shots = await artefactsDir('webui-embedded');
  writeFileSync(join(shots, 'init.json'), JSON.stringify(real, null, 1));
  const fixture = JSON.parse(readFileSync(new URL('./fixtures/init-en.json', import.meta.url), 'utf8'));
  const keys = (o) => Object.keys(o ?? {}).sort();
  assert.deepEqual(keys(real), keys(fixture));
  for (const part of ['state', 'caption', 'stats', 'prefs', 'history', 'notes', 'dict', 'nav']) assert.deepEqual(keys(real[part]), keys(fixture[part]), part);
  // Settings of engines this host leaves out may be missing from the real one.
  for (const key of keys(real.config)) assert.ok(key in fixture.config, `config.${key}`);
  assert.deepEqual(keys(real.config.source), keys(fixture.config.source));
  assert.deepEqual(keys(real.config.polishRoute), keys(fixture.config.polishRoute));
  assert.deepEqual(keys(real.config.endpoint), keys(fixture.config.endpoint));
  assert.deepEqual(keys(real.config.hotkeys[0]), keys(fixture.config.hotkeys[0]));
});

test('a search finds a dictation recorded while the window is open', { skip }, async () => {
  host.stdin.write('history 项目周会改到周四上午十点\n');
  host.stdin.write('history Ship the release notes on Friday\n');
  await sawLine('added');
  await openPanel('history');
  await page.type('.search input', '周四上午');
  await page.waitForFunction(() => {
    const rows = [...document.querySelectorAll('.history-item .item-text')].map((e) => e.textContent);
    return rows.length === 1 && rows[0] === '项目周会改到周四上午十点';
  }, { timeout: 10000 });
  await page.click('.history-item .btn:last-child');
  await sawLine('clipboard 项目周会改到周四上午十点');
});

test('choosing the rewrite key for dictation swaps the two keys', { skip }, async () => {
  await openPanel('settings');
  await page.waitForSelector('#toggleKey');
  await page.select('#toggleKey', '99');
  await waitFor('the swapped keys in preferences.json', () => {
    const prefs = readJson(prefsFile());
    return prefs && prefs.toggleKey === 99 && prefs.askKey === 120;
  });
  await sawLine('action hotkeyChanged');
  assert.equal(lines.filter((l) => l === 'action hotkeyChanged').length, 1);
  await page.waitForFunction(() => document.querySelector('#askKey').value === '120', { timeout: 5000 });
  await page.click('#crystalDark');
  await waitFor('crystalDark in preferences.json', () => readJson(prefsFile())?.crystalDark === true);
});

test('a term added in the page reaches dictionary.json', { skip }, async () => {
  await openPanel('dictionary');
  await page.type('.add-term input', 'Qwen3-ASR');
  await page.keyboard.press('Enter');
  await waitFor('the term in dictionary.json', () => (readJson(dictionaryFile()) ?? []).includes('Qwen3-ASR'));
  await sawLine('action dictionaryChanged');
  await page.waitForSelector('.term');
});

test('an endpoint saved in the page keeps its key in the keyring, not in a file or the page', { skip }, async () => {
  const key = 'sk-embedded-6c1f0';
  const seen = [];
  const server = createServer((req, res) => {
    seen.push({ path: req.url, authorization: req.headers.authorization ?? '' });
    res.setHeader('content-type', 'application/json');
    res.end(req.url === '/v1/models' ? JSON.stringify({ data: [{ id: 'tiny-model', object: 'model' }] }) : '{}');
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  const url = `http://127.0.0.1:${server.address().port}/v1`;
  try {
    await openPanel('settings');
    await page.waitForSelector('#endpointUrl');
    await page.click('#endpointUrl', { clickCount: 3 });
    await page.type('#endpointUrl', url);
    await page.type('#endpointKey', key);
    await page.click('[data-cmd=endpointSave]');
    await page.waitForFunction(() => /tiny-model/.test(document.querySelector('.endpoint-check')?.textContent ?? ''), { timeout: 15000 });
    assert.deepEqual(seen.at(-1), { path: '/v1/models', authorization: `Bearer ${key}` });
    const prefs = readJson(prefsFile());
    assert.equal(prefs.polishEndpointURL, url);
    assert.equal(prefs.polishEndpointModel, 'tiny-model');
    assert.equal(prefs.polishRoute, 'endpoint');
    assert.equal(await page.$eval('#endpointKey', (e) => e.value), '');
    assert.ok(!(await page.content()).includes(key), 'the page never holds the key');
    assert.equal(await page.$eval('#polishRoute', (e) => e.value), 'endpoint');
    for (const dir of ['config', 'data', 'cache']) {
      for (const file of readdirSync(join(root, dir), { recursive: true })) {
        const path = join(root, dir, String(file));
        if (statSync(path).isFile()) assert.ok(!readFileSync(path).includes(key), `${path} holds the key`);
      }
    }
    await page.screenshot({ path: join(await artefactsDir('webui-embedded'), 'settings-endpoint.png') });
    await page.click('[data-cmd=endpointForget]');
    await waitFor('the endpoint gone from preferences.json', () => !('polishEndpointURL' in (readJson(prefsFile()) ?? {})));
  } finally {
    server.close();
  }
});

test('the page cannot leave its bundled files', { skip }, async () => {
  const outside = `http://127.0.0.1:${outsider.address().port}/`;
  const fetched = await page.evaluate(async (url) => {
    try { await fetch(url); return 'fetched'; } catch { return 'refused'; }
  }, outside);
  assert.equal(fetched, 'refused');
  // window.open() is not tried here: a DevTools client pauses every new
  // target, which stalls the opener; createWindow() refuses them anyway.
  await page.evaluate((url) => {
    const img = document.createElement('img'); img.src = url + 'pixel.png'; document.body.appendChild(img);
  }, outside);
  await page.evaluate((url) => {
    const a = document.createElement('a'); a.href = url + 'away'; document.body.appendChild(a); a.click();
  }, outside);
  await page.evaluate((url) => { location.href = url + 'elsewhere'; }, outside);
  // Pages the engine does not ask about, and files the page may load but not
  // show as the window: the window comes back to the page.
  for (const target of ['about:blank', 'qrc:///qtwebchannel/qwebchannel.js', 'qrc:/WebUI/assets/index.js']) {
    await page.evaluate((to) => { setTimeout(() => { location.href = to; }, 0); }, target);
    await waitFor(`the page back after ${target}`, async () => {
      page = await mainPage();
      try { return await page.$('.shell[data-ready="true"]'); } catch { return null; }
    });
    assert.ok(page.url().startsWith('qrc:/WebUI/index.html'), `${target} left ${page.url()}`);
  }
  // The page is still ours and still talks to the application.
  await page.click('#tab-overview');
  await page.waitForSelector('.content.page-overview');
  assert.ok(page.url().startsWith('qrc:/WebUI/'));
  assert.equal(outsiderHits, 0);
});

test('closing releases the page and showing again loads it afresh', { skip }, async () => {
  // Clicked from inside the page: the target goes away with the click.
  await page.$eval('.wbtn.close', (b) => setTimeout(() => b.click(), 0));
  await sawLine('closed');
  // The window's process, and the browser with it, is gone.
  await waitFor('the browser to go', () => !browser.isConnected());
  console.log(`# main window closed: ${memoryMiB(host.pid)} MiB resident`);
  lines = lines.filter((l) => l !== 'shown');
  host.stdin.write('show notes\n');
  await sawLine('shown');
  browser = await connectBrowser(devtoolsPort);
  page = await mainPage();
  await page.waitForSelector('.content.page-notes', { timeout: 20000 });
  const shots = await artefactsDir('webui-embedded');
  await page.screenshot({ path: join(shots, 'notes-reopened-light.png') });
});

test('without its page folder the window says so and keeps running', { skip }, async () => {
  const empty = mkdtempSync(join(tmpdir(), 'zelk-no-webui-'));
  const port = await freePort();
  const other = spawn(hostPath, [], {
    env: {
      ...process.env,
      ...asanOptions,
      XDG_CONFIG_HOME: join(root, 'config2'), XDG_DATA_HOME: join(root, 'data2'), XDG_CACHE_HOME: join(root, 'cache2'),
      QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
      QTWEBENGINE_CHROMIUM_FLAGS: process.getuid?.() === 0 ? '--no-sandbox' : '',
      ZELK_TEST_WEBUI_DIR: empty,
    },
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  let out = '';
  other.stdout.on('data', (d) => { out += d; });
  try {
    const client = await waitFor('the DevTools endpoint', async () => {
      try { return await puppeteer.connect({ browserURL: `http://127.0.0.1:${port}`, defaultViewport: null, protocolTimeout: 15000 }); } catch { return null; }
    });
    const fallback = await waitFor('the fallback page', async () => {
      for (const p of await client.pages()) {
        try { if ((await p.evaluate(() => document.body?.innerText ?? '')).includes('WebUI 目录缺失')) return p; } catch { /* loading */ }
      }
      return null;
    });
    assert.equal(await fallback.evaluate(() => document.querySelector('h2').textContent), 'WebUI 目录缺失');
    client.disconnect();
    // The bridge still answers: a dictation recorded now is taken.
    other.stdin.write('history still running\n');
    await waitFor('the host to answer', () => out.includes('added'));
  } finally {
    other.stdin.write('quit\n');
    await new Promise((ok) => { other.on('exit', ok); setTimeout(() => { other.kill(); ok(); }, 5000); });
    rmSync(empty, { recursive: true, force: true });
  }
});
