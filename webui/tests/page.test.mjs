// The page in Debian's Chromium against a scripted stand-in for the native
// object: every page renders from an init snapshot, every control sends the
// right command, the keyboard reaches everything, and screenshots of each page
// in both languages and both themes are kept as artefacts.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { artefactsDir, servePage } from './support.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const dist = process.env.ZELK_WEBUI_DIST || join(here, '..', 'dist');
// The recorded activity ends on the day it was recorded: move it to end today.
function fixture(lang) {
  const data = JSON.parse(readFileSync(join(here, 'fixtures', `init-${lang}.json`), 'utf8'));
  const days = data.activity.days;
  const last = new Date(`${days.at(-1).date}T12:00:00`);
  const today = new Date(); today.setHours(12, 0, 0, 0);
  const shift = Math.round((today - last) / 86400000);
  const iso = (d) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
  data.activity.days = days.map((d) => {
    const moved = new Date(`${d.date}T12:00:00`); moved.setDate(moved.getDate() + shift);
    return { ...d, date: iso(moved) };
  });
  return data;
}

let browser, server, page;

// The native side as the page sees it: records posted messages, pushes snapshots.
const nativeStandIn = () => {
  window.__ZELK_NATIVE__ = true;
  window.__sent = [];
  window.zelkNative = { postMessage: (m) => window.__sent.push(JSON.parse(JSON.stringify(m))) };
};

async function open(lang = 'zh', patch = (d) => d) {
  await page.goto(server.url);
  await page.waitForFunction(() => window.__sent.some((m) => m.cmd === 'ready'));
  await page.evaluate((data) => window.zelkReceive({ event: 'init', data }), patch(fixture(lang)));
  await page.waitForSelector('.shell[data-ready="true"]');
  await page.evaluate(() => { window.__sent = []; });
}
const sent = () => page.evaluate(() => window.__sent);
const push = (event, data) => page.evaluate(([event, data]) => window.zelkReceive({ event, data }), [event, data]);
async function goTo(panel) {
  await push('nav', { panel });
  await page.waitForSelector(`.content.page-${panel}`);
}

before(async () => {
  server = await servePage(dist);
  browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    args: process.getuid?.() === 0 ? ['--no-sandbox'] : [],
  });
  const context = await browser.newContext({ viewport: { width: 1120, height: 690 }, reducedMotion: 'reduce' });
  await context.addInitScript(nativeStandIn);
  page = await context.newPage();
  page.on('pageerror', (e) => { throw e; });
});
after(async () => { await browser?.close(); server?.close(); });

test('every page renders from the init snapshot', async () => {
  await open('zh');
  const expectations = {
    overview: ['明天下午三点和设计组', '186,420', '1,284'],
    history: ['fix(history): keep lifetime totals', 'Terminal', '本地润色'],
    notes: ['给王老师回电话确认周五的场地', '首页的动效'],
    dictionary: ['吉特哈布=GitHub', '泽尔克', 'Python'],
    settings: ['Blue Yeti', '云润色可用', '极光流体', '月晕呼吸'],
  };
  for (const [panel, texts] of Object.entries(expectations)) {
    await goTo(panel);
    const shown = await page.textContent('#content');
    for (const text of texts) assert.ok(shown.includes(text), `${panel} shows ${text}`);
  }
  await goTo('overview');
  assert.equal(await page.locator('.heatmap .cell:not(.pad)').count(), 112);
});

test('the interface follows the language of the snapshot', async () => {
  await open('en');
  assert.equal(await page.textContent('.page-title'), 'Overview');
  await goTo('settings');
  assert.ok((await page.textContent('#content')).includes('Moon halo'));
  await push('config', { ...fixture('en').config, lang: 'zh' });
  await page.waitForFunction(() => document.querySelector('.page-title').textContent === '设置');
});

// [page, what the user does, the message expected]
const controls = [
  ['overview', (p) => p.click('[data-cmd=startDictation]'), { cmd: 'startDictation' }],
  ['overview', (p) => p.click('[data-cmd=askRewrite]'), { cmd: 'askRewrite' }],
  ['overview', (p) => p.click('[data-cmd=runDemo]'), { cmd: 'runDemo' }],
  ['overview', (p) => p.click('.receipt .btn'), { cmd: 'copyLast' }],
  ['overview', (p) => p.click('.nav-item >> nth=3'), { cmd: 'openPage', page: 'dictionary' }],
  ['overview', (p) => p.click('.wbtn >> nth=0'), { cmd: 'windowMini' }],
  ['overview', (p) => p.click('.wbtn >> nth=1'), { cmd: 'windowZoom' }],
  ['overview', (p) => p.click('.wbtn >> nth=2'), { cmd: 'windowClose' }],
  ['history', (p) => p.fill('.search input', '设计组'), { cmd: 'historySearch', query: '设计组' }],
  ['history', (p) => p.click('.history-item >> nth=1 >> .btn:has-text("复制")'), { cmd: 'copyText', text: 'fix(history): keep lifetime totals when the list is cleared' }],
  ['history', async (p) => { await p.click('text=清空历史'); await p.click('[data-cmd=historyClear]'); }, { cmd: 'historyClear' }],
  ['notes', (p) => p.click('.note-item >> nth=0 >> .check'), { cmd: 'noteToggle', id: 4, done: true }],
  ['notes', (p) => p.click('.note-item >> nth=1 >> .check'), { cmd: 'noteToggle', id: 3, done: false }],
  ['notes', (p) => p.click('.note-item >> nth=2 >> .icon-btn'), { cmd: 'noteDelete', id: 2 }],
  ['notes', (p) => p.click('[data-cmd=notesClearDone]'), { cmd: 'notesClearDone' }],
  ['notes', (p) => p.click('text=导出 Markdown'), { cmd: 'notesExport' }],
  ['dictionary', async (p) => { await p.fill('.add-term input', '  Qwen3 '); await p.press('.add-term input', 'Enter'); },
    { cmd: 'dictSet', terms: ['Zelk', 'GitHub', 'Kubernetes', '吉特哈布=GitHub', '王晓明', 'sherpa-onnx', 'Qwen3'] }],
  ['dictionary', (p) => p.click('[aria-label="移除: GitHub"]'), { cmd: 'dictSet', terms: ['Zelk', 'Kubernetes', '吉特哈布=GitHub', '王晓明', 'sherpa-onnx'] }],
  ['dictionary', (p) => p.click('[data-entry="泽尔克=Zelk"] >> text=收录'), { cmd: 'dictAccept', entry: '泽尔克=Zelk' }],
  ['dictionary', (p) => p.click('[data-entry="库伯=Kube"] >> text=忽略'), { cmd: 'dictDismiss', entry: '库伯=Kube' }],
  ['dictionary', (p) => p.click('[data-entry="派森=Python"] >> text=忘掉'), { cmd: 'dictForget', entry: '派森=Python' }],
  ['settings', (p) => p.selectOption('#micDevice', 'bluez_input.AirPods'), { cmd: 'setPref', key: 'micDevice', value: 'bluez_input.AirPods' }],
  ['settings', (p) => p.selectOption('#toggleKey', '99'), { cmd: 'setPref', key: 'toggleKey', value: 99 }],
  ['settings', (p) => p.selectOption('#askKey', '61'), { cmd: 'setPref', key: 'askKey', value: 61 }],
  ['settings', (p) => p.selectOption('#mode', 'translate'), { cmd: 'setPref', key: 'mode', value: 'translate' }],
  ['settings', (p) => p.selectOption('#tone', '4'), { cmd: 'setPref', key: 'tone', value: 4 }],
  ['settings', (p) => p.selectOption('#translateTarget', '日本語'), { cmd: 'setPref', key: 'translateTarget', value: '日本語' }],
  ['settings', (p) => p.click('#autoMode'), { cmd: 'setPref', key: 'autoMode', value: false }],
  ['settings', (p) => p.click('#cleanSpeech'), { cmd: 'setPref', key: 'cleanSpeech', value: false }],
  ['settings', (p) => p.click('#cloudPolish'), { cmd: 'setPref', key: 'cloudPolish', value: false }],
  ['settings', (p) => p.click('[data-cmd=cloudPolishRefresh]'), { cmd: 'cloudPolishRefresh' }],
  ['settings', (p) => p.click('#localPolish'), { cmd: 'setPref', key: 'localPolish', value: true }],
  ['settings', (p) => p.click('[data-cmd=localModelDownload]'), { cmd: 'localModelDownload' }],
  ['settings', (p) => p.selectOption('#polishRoute', 'off'), { cmd: 'polishRouteSet', route: 'off' }],
  ['settings', async (p) => {
    await p.fill('#endpointUrl', 'https://llm.example.com/v1'); await p.fill('#endpointModel', 'qwen-max');
    await p.fill('#endpointKey', 'sk-new'); await p.click('[data-cmd=endpointSave]');
  }, { cmd: 'endpointSave', url: 'https://llm.example.com/v1', model: 'qwen-max', key: 'sk-new', allowHttp: false }],
  ['settings', async (p) => { await p.check('#endpointAllowHttp'); await p.press('#endpointUrl', 'Enter'); },
    { cmd: 'endpointSave', url: 'http://127.0.0.1:11434/v1', model: 'qwen2.5:7b', key: '', allowHttp: true }],
  ['settings', (p) => p.click('[data-cmd=endpointCheck]'), { cmd: 'endpointCheck' }],
  ['settings', (p) => p.click('[data-cmd=endpointForget]'), { cmd: 'endpointForget' }],
  ['settings', (p) => p.click('[data-port="8080"] [data-cmd=endpointUseServer]'),
    { cmd: 'endpointUseServer', port: 8080, model: 'Qwen2.5-7B-Instruct-Q4_K_M.gguf' }],
  ['settings', async (p) => { await p.fill('#serverPort', '5001'); await p.click('[data-cmd=endpointScan]'); }, { cmd: 'endpointScan', port: 5001 }],
  ['settings', (p) => p.click('[data-cmd=endpointScan]'), { cmd: 'endpointScan' }],
  ['settings', (p) => p.click('#learnWords'), { cmd: 'setPref', key: 'learnWords', value: 'off' }],
  ['settings', (p) => p.click('#builtinLexicon'), { cmd: 'setPref', key: 'builtinLexicon', value: false }],
  ['settings', (p) => p.click('#saveHistory'), { cmd: 'setPref', key: 'saveHistory', value: false }],
  ['settings', (p) => p.selectOption('#appLanguage', 'en'), { cmd: 'setPref', key: 'appLanguage', value: 'en' }],
  ['settings', (p) => p.click('#crystalDark'), { cmd: 'setPref', key: 'crystalDark', value: true }],
  ['settings', (p) => p.click('[data-orb="7"]'), { cmd: 'setPref', key: 'orbStyle', value: 7 }],
  ['settings', (p) => p.click('[data-cmd=checkUpdate]'), { cmd: 'checkUpdate' }],
  ['settings', (p) => p.click('#startAtLogin'), { cmd: 'setStartAtLogin', value: true }],
  ['settings', (p) => p.click('[data-model="sherpa-onnx-streaming-zipformer-bilingual-zh-en-2023-02-20"] [data-cmd=asrModelUse]'),
    { cmd: 'asrModelUse', role: 'streaming', name: 'sherpa-onnx-streaming-zipformer-bilingual-zh-en-2023-02-20' }],
  ['settings', (p) => p.click('[data-model="sherpa-onnx-paraformer-zh-small-2024-03-09"] [data-cmd=asrModelInstall]'),
    { cmd: 'asrModelInstall', name: 'sherpa-onnx-paraformer-zh-small-2024-03-09' }],
];

// Back to the snapshot without reloading: a fresh init, and each page remounts.
async function reset() {
  await push('init', fixture('zh'));
  await goTo('notes');
  await goTo('overview');
  await page.evaluate(() => { window.__sent = []; });
}

test('every control sends its command', async () => {
  await open('zh');
  for (const [panel, act, expected] of controls) {
    await reset();
    await goTo(panel);
    await act(page);
    if (expected.cmd === 'historySearch') await page.waitForFunction(() => window.__sent.length > 0);
    const messages = await sent();
    assert.deepEqual(messages.at(-1), expected, `${panel}: ${JSON.stringify(expected)}`);
  }
});

// The catalogue as the application sends it when the models in use are not there.
const withoutModelsInUse = (config) => ({ ...config, asrModels: Object.fromEntries(Object.entries(config.asrModels).map(([role, list]) =>
  [role, list.map((m) => (m.inUse ? { ...m, installed: false } : m))])) });

test('the first-run guide downloads the models and shows progress', async () => {
  await open('zh', (d) => ({ ...d, config: { ...withoutModelsInUse(d.config), asrState: 'missing', asrSize: '1.01 GB', onboardingAuto: true } }));
  await page.click('.guide [data-cmd=asrModelDownload]');
  assert.deepEqual((await sent()).at(-1), { cmd: 'asrModelDownload' });
  await push('config', { ...withoutModelsInUse(fixture('zh').config), asrState: 'downloading', asrProgress: 0.42 });
  await page.waitForSelector('.guide [role=progressbar][aria-valuenow="42"]');
  await page.click('.guide [data-cmd=onboardingDone]');
  assert.deepEqual((await sent()).at(-1), { cmd: 'setPref', key: 'onboardingDone', value: true });
});

test('the recognition models: in use, a choice, a download with its progress', async () => {
  await open('en');
  await goTo('settings');
  const streaming = '[data-role=streaming]';
  assert.equal(await page.locator(`${streaming} .model-item`).count(), 3);
  assert.equal(await page.locator('[data-role=finalPass] .model-item').count(), 3);
  // Only installed models can be chosen; the others offer their download.
  assert.equal(await page.locator(`${streaming} [data-cmd=asrModelUse]`).count(), 1);
  assert.equal(await page.locator(`${streaming} [data-cmd=asrModelInstall]`).count(), 1);
  assert.ok((await page.textContent(`${streaming} .model-item.on`)).includes('In use'));

  await page.click(`${streaming} [data-cmd=asrModelUse]`);
  await page.waitForSelector('[data-model="sherpa-onnx-streaming-zipformer-bilingual-zh-en-2023-02-20"].on');
  assert.ok((await page.textContent('.model-note')).includes('restarts'));

  const sense = 'sherpa-onnx-sense-voice-zh-en-ja-ko-yue-2024-07-17';
  await page.click(`[data-model="${sense}"] [data-cmd=asrModelInstall]`);
  assert.deepEqual((await sent()).at(-1), { cmd: 'asrModelInstall', name: sense });
  await push('config', { ...fixture('en').config, asrState: 'downloading', asrProgress: 0.3, asrInstalling: [sense] });
  await page.waitForSelector(`[data-model="${sense}"] [role=progressbar][aria-valuenow="30"]`);
  // One download at a time: the other buttons wait.
  assert.ok(await page.locator('[data-model="sherpa-onnx-paraformer-zh-small-2024-03-09"] [data-cmd=asrModelInstall]').isDisabled());
  assert.equal(await page.locator('[data-section=models] > .row [role=progressbar]').count(), 0);
  assert.ok((await page.textContent('[data-section=models] > .row')).includes('Installed'), 'the models in use stay ready');
  await page.locator('[data-section=models]').screenshot({ path: join(await artefactsDir('webui-pages'), 'settings-models-downloading-en.png') });
});

test('the history says how much there is and pages through it', async () => {
  await open('en');
  await goTo('history');
  assert.equal(await page.textContent('.history .count'), '3 of 153');
  await page.click('[data-cmd=historyMore]');
  assert.deepEqual((await sent()).at(-1), { cmd: 'historyMore' });
  const one = fixture('en').history.items.slice(0, 1);
  await push('history', { items: one, total: 1, saveHistory: true, query: '' });
  await page.waitForFunction(() => document.querySelector('.history .count').textContent === '1 entry');
  assert.equal(await page.locator('[data-cmd=historyMore]').count(), 0);
});

test('the history names each polish source in the interface language, endpoint rows included', async () => {
  await open('en');
  await goTo('history');
  const row = (id, source, sourceLabel) => ({ id, time: '03-10 12:00', app: 'Mousepad', mode: 'Clean', text: `row ${id}`, raw: '', source, sourceLabel, original: '' });
  await push('history', { items: [row(4, '接口润色', 'Endpoint polish'), row(3, '云润色', 'Cloud polish'), row(2, '本地润色', 'Local polish'), row(1, '原文', 'Original')],
    total: 4, saveHistory: true, query: '' });
  await page.waitForSelector('.history-item[data-id="4"]');
  const badges = await page.$$eval('.history-item .tag.source', (tags) => tags.map((t) => `${t.className}|${t.textContent}`));
  assert.deepEqual(badges, ['tag source endpoint|Endpoint polish', 'tag source cloud|Cloud polish', 'tag source local|Local polish', 'tag source plain|Original']);
  await page.locator('.history .list').screenshot({ path: join(await artefactsDir('webui-pages'), 'history-sources-en.png') });
});

test('an offline first run says what failed, offers a retry and other models, and never says Ready', async () => {
  const offline = "Can't reach dl.zelk.cn: this computer seems to be offline. Check the internet connection, then try again.";
  await open('en', (d) => {
    const config = withoutModelsInUse(d.config);
    return { ...d, config: { ...config, asrState: 'failed', asrDetail: offline, asrFailedModel: config.asrModels.streaming.find((m) => m.inUse).name,
      onboardingAuto: true } };
  });
  assert.equal(await page.textContent('.guide .error-text'), offline);
  assert.equal(await page.textContent('.status-pill'), 'Speech models missing');
  assert.ok(await page.locator('[data-cmd=startDictation]').isDisabled());
  await page.click('.guide [data-cmd=asrModelDownload]');
  assert.deepEqual((await sent()).at(-1), { cmd: 'asrModelDownload' });
  // The other catalogue models, each with its own download.
  const others = page.locator('.guide .other-models [data-cmd=asrModelInstall]');
  assert.ok(await others.count() >= 2);
  await others.first().click();
  assert.equal((await sent()).at(-1).cmd, 'asrModelInstall');
  await page.locator('.guide').screenshot({ path: join(await artefactsDir('webui-pages'), 'overview-offline-first-run-en.png') });
});

test('a download shows its bytes and speed, and can be cancelled', async () => {
  await open('en');
  await goTo('settings');
  const sense = 'sherpa-onnx-sense-voice-zh-en-ja-ko-yue-2024-07-17';
  const downloading = (received) => ({ ...fixture('en').config, asrState: 'downloading', asrProgress: received / 300e6,
    asrInstalling: [sense], asrTransfer: { model: sense, received, total: 300e6 } });
  await push('config', downloading(12e6));
  const row = `[data-model="${sense}"]`;
  await page.waitForSelector(`${row} .transfer`);
  assert.equal(await page.textContent(`${row} .bytes`), '12.0 MB of 300.0 MB');
  await page.waitForTimeout(1100);
  await push('config', downloading(14.5e6));
  await page.waitForFunction((r) => /^[1-9][0-9.]* (KB|MB)\/s$/.test(document.querySelector(`${r} .speed`).textContent), row);
  await page.click(`${row} [data-cmd=asrModelCancel]`);
  assert.deepEqual((await sent()).at(-1), { cmd: 'asrModelCancel' });
  await page.locator('[data-section=models]').screenshot({ path: join(await artefactsDir('webui-pages'), 'settings-models-transfer-en.png') });
});

test('a failed model that is not in use shows its error and Retry on its own line', async () => {
  await open('en');
  await goTo('settings');
  const para = 'sherpa-onnx-paraformer-zh-small-2024-03-09';
  await push('config', { ...fixture('en').config, asrState: 'failed', asrDetail: '127.0.0.1 isn\'t answering.', asrFailedModel: para });
  await page.waitForSelector(`[data-model="${para}"] .error-text`);
  assert.ok((await page.textContent('[data-section=models] > .row')).includes('Installed'), 'the models in use stay ready');
  assert.equal(await page.locator('[data-section=models] > .row [data-cmd=asrModelDownload]').count(), 0);
  await page.click(`[data-model="${para}"] [data-cmd=asrModelInstall]`);
  assert.deepEqual((await sent()).at(-1), { cmd: 'asrModelInstall', name: para });
});

test('the polish route and the own endpoint: what is offered, what the check found, never the key', async () => {
  await open('en');
  await goTo('settings');
  assert.equal(await page.inputValue('#polishRoute'), 'endpoint');
  assert.ok(await page.locator('#polishRoute option[value=local]').isDisabled(), 'a route that cannot polish is not offered');
  assert.equal(await page.inputValue('#endpointUrl'), 'http://127.0.0.1:11434/v1');
  assert.equal(await page.inputValue('#endpointKey'), '', 'the key field starts empty');
  assert.ok((await page.textContent('[data-section=endpoint]')).includes('A key is stored'));
  assert.ok((await page.textContent('.endpoint-check')).includes('Reachable · 2 models'));
  assert.ok(await page.locator('[data-port="11434"] [data-model="qwen2.5:7b"][aria-pressed=true]').count() === 1, 'the model in use is marked');
  await page.locator('[data-section=endpoint]').screenshot({ path: join(await artefactsDir('webui-pages'), 'settings-endpoint-en.png') });

  const base = fixture('en').config;
  await push('config', { ...base, endpoint: { ...base.endpoint, check: { state: 'failed', text: 'wrong API key or no permission (HTTP 401)' } } });
  await page.waitForFunction(() => document.querySelector('.endpoint-check')?.textContent === 'Not reachable: wrong API key or no permission (HTTP 401)');
  await push('config', { ...base, endpoint: { ...base.endpoint, error: 'plain http:// is only for this machine; use https:// (or explicitly allow http)' } });
  await page.waitForSelector('.endpoint-check[role=alert]');
  await push('config', { ...base, endpoint: { ...base.endpoint, servers: [], noServers: 'no OpenAI-compatible server answered on this computer\'s ports 11434, 8080, 1234' } });
  await page.waitForFunction(() => document.querySelector('[data-section=servers]').textContent.includes('ports 11434, 8080, 1234'));
  // Typed, saved, then gone from the field: the page keeps no key.
  await page.fill('#endpointKey', 'sk-typed');
  await page.click('[data-cmd=endpointSave]');
  assert.equal(await page.inputValue('#endpointKey'), '');
  const { endpoint, ...withoutEndpoint } = base;
  await push('config', withoutEndpoint);
  await page.waitForFunction(() => !document.querySelector('[data-section=endpoint]'));
});

test('the endpoint section in Chinese', async () => {
  await open('zh');
  await goTo('settings');
  assert.ok((await page.textContent('[data-section=endpoint]')).includes('已存有密钥'));
  await page.locator('[data-section=endpoint]').screenshot({ path: join(await artefactsDir('webui-pages'), 'settings-endpoint-zh.png') });
});

test('start at login is offered only when the application can', async () => {
  await open('en', (d) => { const { startAtLogin, ...config } = d.config; return { ...d, config }; });
  await goTo('settings');
  assert.equal(await page.locator('#startAtLogin').count(), 0);
  await push('config', { ...fixture('en').config, startAtLogin: true });
  await page.waitForSelector('#startAtLogin[aria-checked="true"]');
});

test('the theme follows the dark glass setting unless the environment forces one', async () => {
  await open('en');
  const theme = () => page.evaluate(() => document.documentElement.dataset.theme);
  assert.equal(await theme(), 'light');
  await push('prefs', { ...fixture('en').prefs, crystalDark: true });
  await page.waitForFunction(() => document.documentElement.dataset.theme === 'dark');
  await page.evaluate(() => { window.__ZELK_APPEARANCE__ = 'light'; });
  await push('prefs', { ...fixture('en').prefs, crystalDark: true, orbStyle: 3 });
  await page.waitForFunction(() => document.documentElement.dataset.theme === 'light');
  await page.evaluate(() => { delete window.__ZELK_APPEARANCE__; });
});

test('live session state and caption', async () => {
  await open('en');
  await push('state', { level: 0.4, phase: 'recording', startedAt: Date.now() / 1000 - 65 });
  await push('caption', { committed: 'Hello ', pending: 'wor' });
  await page.waitForSelector('.live-caption');
  assert.equal(await page.textContent('.live-caption'), 'Hello wor');
  assert.match(await page.textContent('.elapsed'), /^1:0[5-9]$/);
  assert.ok((await page.textContent('[data-cmd=startDictation]')).includes('Stop dictation'));
});

// The orbs' animations cost a core while they run: they run only while
// something happens, and never in a window the user is not using.
test('the orbs move only while recording, in a window in use, or under the pointer in the picker', async () => {
  const context = await browser.newContext({ viewport: { width: 1120, height: 690 }, reducedMotion: 'no-preference' });
  await context.addInitScript(nativeStandIn);
  const p = await context.newPage();
  try {
    await p.goto(server.url);
    await p.waitForFunction(() => window.__sent.some((m) => m.cmd === 'ready'));
    await p.evaluate((data) => window.zelkReceive({ event: 'init', data }), fixture('en'));
    await p.waitForSelector('.shell[data-ready="true"]');
    const states = () => p.$$eval('.orb > span', (spans) => [...new Set(spans.map((s) => getComputedStyle(s).animationPlayState))]);
    const cores = () => p.$$eval('.orb .orb-core', (cores) => cores.map((c) => getComputedStyle(c).animationPlayState));
    assert.deepEqual(await states(), ['paused'], 'idle');
    await p.evaluate(() => window.zelkReceive({ event: 'state', data: { level: 0.3, phase: 'recording', startedAt: Date.now() / 1000 } }));
    await p.waitForSelector('.orb-active');
    assert.ok((await cores()).includes('running'), 'recording');
    await p.evaluate(() => window.dispatchEvent(new Event('blur')));
    assert.deepEqual(await states(), ['paused'], 'window unfocused');
    await p.evaluate(() => window.dispatchEvent(new Event('focus')));
    assert.ok((await cores()).includes('running'), 'focused again');
    await p.evaluate(() => window.zelkReceive({ event: 'state', data: { level: 0, phase: 'idle' } }));
    await p.evaluate(() => window.zelkReceive({ event: 'nav', data: { panel: 'settings' } }));
    await p.waitForSelector('.content.page-settings');
    await p.waitForFunction(() => !document.querySelector('.orb-active'));
    assert.deepEqual(await states(), ['paused'], 'the picker at rest');
    await p.hover('[data-orb="4"]');
    assert.deepEqual(await p.$$eval('[data-orb="4"] .orb > span', (s) => [...new Set(s.map((e) => getComputedStyle(e).animationPlayState))]), ['running']);
    assert.deepEqual(await p.$$eval('[data-orb="5"] .orb > span', (s) => [...new Set(s.map((e) => getComputedStyle(e).animationPlayState))]), ['paused']);
  } finally {
    await context.close();
  }
});

test('hostile snapshots render as text', async () => {
  await open('en');
  const evil = '<img src=x onerror="window.__pwned=1">';
  await push('receipt', { text: evil, app: evil, time: '00:00', chars: 1, mode: evil, tone: '' });
  await push('history', { items: [{ id: 1, time: 'x', app: evil, mode: evil, text: evil, raw: evil, source: evil, original: '' }], saveHistory: true, query: '' });
  await push('stats', 'not an object');
  await push('activity', { days: 'nope' });
  await push('nav', { panel: 'javascript:alert(1)' });
  assert.ok((await page.textContent('.receipt-text')).includes('<img'));
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  assert.equal(await page.textContent('.page-title'), 'Overview');
});

test('keyboard: Ctrl+number, arrow keys in the sidebar, tab order and the orb picker', async () => {
  await open('en');
  await page.keyboard.press('Control+2');
  assert.deepEqual((await sent()).at(-1), { cmd: 'openPage', page: 'history' });
  await page.focus('#tab-history');
  await page.keyboard.press('ArrowDown');
  assert.deepEqual((await sent()).at(-1), { cmd: 'openPage', page: 'notes' });
  assert.equal(await page.evaluate(() => document.activeElement.id), 'tab-notes');
  await page.keyboard.press('End');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'tab-settings');
  // Tab leaves the sidebar and reaches the settings' controls.
  await page.keyboard.press('Tab');
  await page.keyboard.press('Tab');
  await page.keyboard.press('Tab');
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'micDevice');
  await page.focus('[data-orb="2"]');
  await page.keyboard.press('ArrowRight');
  assert.deepEqual((await sent()).at(-1), { cmd: 'setPref', key: 'orbStyle', value: 3 });
  await page.keyboard.press('Control+w');
  assert.deepEqual((await sent()).at(-1), { cmd: 'windowClose' });
});

test('screenshots of every page in both languages and themes', async () => {
  const dir = await artefactsDir('webui-pages');
  for (const lang of ['zh', 'en']) {
    for (const dark of [false, true]) {
      await open(lang, (d) => ({ ...d, prefs: { ...d.prefs, crystalDark: dark } }));
      for (const panel of ['overview', 'history', 'notes', 'dictionary', 'settings']) {
        await goTo(panel);
        await page.screenshot({ path: join(dir, `${panel}-${lang}-${dark ? 'dark' : 'light'}.png`) });
      }
      // The settings sections below the first screen, scrolled into view.
      for (const section of ['endpoint', 'models', 'general']) {
        await page.locator(`[data-section=${section}]`).scrollIntoViewIfNeeded();
        await page.screenshot({ path: join(dir, `settings-${section}-${lang}-${dark ? 'dark' : 'light'}.png`) });
      }
    }
  }
});
