import { useEffect, useState } from 'preact/hooks';
import { send } from '../native';
import { orbName, t, translateTargets } from '../i18n';
import { downloadBusy, inUseState, ModelList, modelChanged, TransferProgress } from '../downloads';
import { Icon } from '../icons';
import { Orb } from '../orb';
import { config, prefs } from '../store';
import type { Config, Endpoint, PolishRoute, PrefKey, PrefValues } from '../protocol';
import { Progress, Row, Section, Toggle } from '../widgets';

// Sends a setting and shows it at once; the next snapshot confirms it.
function setPref<K extends PrefKey>(key: K, value: PrefValues[K], local?: Partial<Config>) {
  if (local && config.value) config.value = { ...config.value, ...local };
  send('setPref', { key, value } as { [P in PrefKey]: { key: P; value: PrefValues[P] } }[PrefKey]);
}

function Select<T extends string | number>({ id, value, options, onChange }: { id: string; value: T; options: { value: T; label: string; disabled?: boolean }[]; onChange: (v: T) => void }) {
  return (
    <div class="select">
      <select id={id} value={String(value)} onChange={(e) => {
        const raw = (e.target as HTMLSelectElement).value;
        const found = options.find((o) => String(o.value) === raw);
        if (found) onChange(found.value);
      }}>
        {options.map((o) => <option value={String(o.value)} key={String(o.value)} disabled={o.disabled}>{o.label}</option>)}
      </select>
    </div>
  );
}

function CloudSection({ c }: { c: Config }) {
  const cp = c.cloudPolish;
  return (
    <Row title={t('cloudPolish')} hint={cp.visible ? cp.line : t('cloudUnknown')} htmlFor="cloudPolish">
      {cp.visible && cp.notice && <span class="notice" role="status">{cp.notice}</span>}
      {c.source.remaining && <span class="tag">{c.source.remaining}</span>}
      <button type="button" class="icon-btn" aria-label={t('refresh')} title={t('refresh')} data-cmd="cloudPolishRefresh"
        disabled={cp.busy} onClick={() => send('cloudPolishRefresh')}>
        <span class={cp.busy ? 'spin' : ''}><Icon name="refresh" size={16} /></span>
      </button>
      {cp.visible && cp.showToggle && (
        <Toggle id="cloudPolish" label={t('cloudPolish')} checked={!!cp.enabled}
          onChange={(v) => setPref('cloudPolish', v, { cloudPolish: { ...cp, enabled: v } })} />
      )}
    </Row>
  );
}

function RouteRow({ r }: { r: PolishRoute }) {
  const options = r.choices.map((o) => ({ value: o.value, label: o.available ? o.label : t('routeUnavailable', { route: o.label }), disabled: !o.available }));
  return (
    <Row title={t('polishRoute')} hint={t('polishRouteHint', { route: r.label })} htmlFor="polishRoute">
      <Select id="polishRoute" value={r.current} options={options} onChange={(v) => send('polishRouteSet', { route: v })} />
    </Row>
  );
}

function CheckLine({ e }: { e: Endpoint }) {
  if (e.busy) return <p class="endpoint-check muted" role="status">{t('endpointChecking')}</p>;
  if (e.error) return <p class="endpoint-check error-text" role="alert">{e.error}</p>;
  if (e.check.state === 'failed') return <p class="endpoint-check error-text" role="status">{t('endpointUnreachable', { why: e.check.text ?? '' })}</p>;
  if (e.check.state === 'ok') {
    const models = e.check.models ?? [];
    return (
      <p class="endpoint-check ok-text" role="status">
        {models.length === 0 ? t('endpointReachableNone')
          : t(models.length === 1 ? 'endpointReachableOne' : 'endpointReachable', { n: models.length, models: models.join(', ') })}
      </p>
    );
  }
  return null;
}

// The form shows what is stored until the user edits it; the key field is never filled in.
function EndpointForm({ e }: { e: Endpoint }) {
  const [url, setUrl] = useState(e.url);
  const [model, setModel] = useState(e.model);
  const [key, setKey] = useState('');
  const [allowHttp, setAllowHttp] = useState(e.allowHttp);
  useEffect(() => { setUrl(e.url); setModel(e.model); setAllowHttp(e.allowHttp); }, [e.url, e.model, e.allowHttp]);
  const save = (ev: Event) => {
    ev.preventDefault();
    send('endpointSave', { url: url.trim(), model: model.trim(), key, allowHttp });
    setKey('');
  };
  return (
    <form class="endpoint-form" onSubmit={save} aria-label={t('endpointTitle')}>
      <div class="endpoint-head row-hint">{t('endpointHint')}</div>
      <label class="field"><span>{t('endpointUrl')}</span>
        <input id="endpointUrl" type="url" value={url} placeholder="http://127.0.0.1:11434/v1" maxLength={1024} spellcheck={false}
          onInput={(ev) => setUrl((ev.target as HTMLInputElement).value)} /></label>
      <label class="field"><span>{t('endpointModel')}</span>
        <input id="endpointModel" type="text" value={model} placeholder={t('endpointModelHint')} maxLength={200} spellcheck={false}
          onInput={(ev) => setModel((ev.target as HTMLInputElement).value)} /></label>
      <label class="field"><span>{t('endpointKey')}</span>
        <input id="endpointKey" type="password" value={key} autocomplete="off" maxLength={8192}
          placeholder={e.keyStored ? t('endpointKeyStored') : 'sk-…'} onInput={(ev) => setKey((ev.target as HTMLInputElement).value)} /></label>
      {e.keyStored && <span class="tag key-stored"><Icon name="check" size={14} /> {t('endpointKeyStored')}</span>}
      <label class="check-line">
        <input id="endpointAllowHttp" type="checkbox" checked={allowHttp} onChange={(ev) => setAllowHttp((ev.target as HTMLInputElement).checked)} />
        <span>{t('endpointAllowHttp')}</span>
      </label>
      <div class="endpoint-actions">
        <button type="submit" class="btn primary small" data-cmd="endpointSave" disabled={e.busy || !url.trim()}>{t('endpointSave')}</button>
        {e.configured && <button type="button" class="btn small" data-cmd="endpointCheck" disabled={e.busy} onClick={() => send('endpointCheck')}>{t('endpointCheck')}</button>}
        {e.configured && <button type="button" class="btn ghost small" data-cmd="endpointForget" disabled={e.busy} onClick={() => send('endpointForget')}>{t('endpointForget')}</button>}
      </div>
      <CheckLine e={e} />
    </form>
  );
}

function ServersList({ e }: { e: Endpoint }) {
  const [port, setPort] = useState('');
  const scan = () => {
    const n = Number(port);
    send('endpointScan', Number.isInteger(n) && n >= 1 && n <= 65535 ? { port: n } : {});
  };
  return (
    <div class="servers" data-section="servers">
      <div class="servers-head">
        <div class="row-text">
          <div class="row-title">{t('serversTitle')}</div>
          <div class="row-hint">{t('serversHint')}</div>
        </div>
        <input id="serverPort" type="number" min={1} max={65535} value={port} placeholder={t('serversPort')} aria-label={t('serversPort')}
          onInput={(ev) => setPort((ev.target as HTMLInputElement).value)} onKeyDown={(ev) => { if (ev.key === 'Enter') scan(); }} />
        <button type="button" class="btn small" data-cmd="endpointScan" disabled={e.scanning} onClick={scan}>
          <span class={e.scanning ? 'spin' : ''}><Icon name="refresh" size={16} /></span> {e.scanning ? t('serversScanning') : t('serversScan')}
        </button>
      </div>
      {e.noServers && <p class="muted small-text">{e.noServers}</p>}
      <ul class="model-list">
        {e.servers.map((s) => (
          <li class="model-item server" key={s.port} data-port={s.port}>
            <span class="server-url">{s.url}</span>
            <span class="server-models">
              {s.models.length === 0 && <span class="muted">{t('serversNoModels')}</span>}
              {s.models.map((m) => {
                const inUse = e.url === s.url && e.model === m;
                return (
                  <button type="button" class={`btn small${inUse ? ' on' : ''}`} key={m} data-cmd="endpointUseServer" data-model={m}
                    aria-pressed={inUse} disabled={e.busy} onClick={() => send('endpointUseServer', { port: s.port, model: m })}>
                    {inUse && <Icon name="check" size={14} />} {m}
                  </button>
                );
              })}
            </span>
          </li>
        ))}
      </ul>
    </div>
  );
}

function LocalSection({ c }: { c: Config }) {
  const installing = c.localProgress >= 0;
  const unsupported = c.localSupported === false;
  return (
    <Row title={t('localPolish')} hint={unsupported && c.localUnsupported ? c.localUnsupported : t('localPolishHint')} htmlFor="localPolish">
      <div class="stack-right">
        <span class="muted small-text">{c.localState}{c.localSize && !installing ? ` · ${c.localSize}` : ''}</span>
        {installing && <div class="inline-progress"><Progress value={c.localProgress} label={t('localPolish')} /><span>{Math.round(c.localProgress * 100)}%</span></div>}
      </div>
      {!installing && !unsupported && c.localSize && (
        <button type="button" class="btn small" data-cmd="localModelDownload" onClick={() => send('localModelDownload')}>
          <Icon name="download" size={16} /> {t('install')}
        </button>
      )}
      <Toggle id="localPolish" label={t('localPolish')} checked={c.localPolish} disabled={unsupported}
        onChange={(v) => setPref('localPolish', v, { localPolish: v })} />
    </Row>
  );
}

function ModelsSection({ c }: { c: Config }) {
  const state = inUseState(c);
  const hint = state === 'ready' ? t('asrReady') : state === 'failed' ? `${t('asrFailed')}：${c.asrDetail}`
    : state === 'extracting' ? t('extracting') : state === 'downloading' ? t('downloading') : t('asrMissing', { size: c.asrSize });
  return (
    <Section title={t('secModels')} id="models">
      <Row title={t('asrInUse')} hint={hint}>
        {(state === 'downloading' || state === 'extracting') && <TransferProgress c={c} label={t('secModels')} />}
        {state === 'ready' && <span class="ok-text"><Icon name="check" size={16} /></span>}
        {(state === 'missing' || state === 'failed') && (
          <button type="button" class="btn primary small" data-cmd="asrModelDownload" disabled={downloadBusy(c)} onClick={() => send('asrModelDownload')}>
            <Icon name="download" size={16} /> {state === 'failed' ? t('retry') : t('download')}
          </button>
        )}
      </Row>
      <ModelList role="streaming" c={c} />
      <ModelList role="finalPass" c={c} />
      {modelChanged.value && <p class="model-note" role="status"><Icon name="refresh" size={14} /> {t('modelRestart')}</p>}
    </Section>
  );
}

function OrbPicker({ current }: { current: number }) {
  const pick = (n: number) => {
    prefs.value = { ...prefs.value, orbStyle: n };
    setPref('orbStyle', n, { orbStyle: n });
  };
  const onKey = (e: KeyboardEvent) => {
    const step = e.key === 'ArrowRight' ? 1 : e.key === 'ArrowLeft' ? -1 : e.key === 'ArrowDown' ? 5 : e.key === 'ArrowUp' ? -5 : 0;
    if (!step) return;
    e.preventDefault();
    const next = Math.min(10, Math.max(1, current + step));
    pick(next);
    (document.querySelector(`[data-orb="${next}"]`) as HTMLElement | null)?.focus();
  };
  return (
    <div class="orb-grid" role="radiogroup" aria-label={t('secOrb')} onKeyDown={onKey}>
      {Array.from({ length: 10 }, (_, i) => i + 1).map((n) => (
        <button type="button" role="radio" aria-checked={current === n} tabIndex={current === n ? 0 : -1} data-orb={n}
          class={`orb-choice${current === n ? ' on' : ''}`} key={n} onClick={() => pick(n)}>
          <Orb style={n} size={54} />
          <span>{orbName(n)}</span>
        </button>
      ))}
    </div>
  );
}

export function SettingsPage() {
  const c = config.value;
  if (!c) return null;
  const p = prefs.value;
  const mics = [{ value: '', label: t('systemDefault') }, ...c.micDevices.map((m) => ({ value: m.uid, label: m.bluetooth ? `${m.name} · Bluetooth` : m.name }))];
  if (c.micDevice && !c.micDevices.some((m) => m.uid === c.micDevice)) mics.push({ value: c.micDevice, label: c.micDevice });
  const hotkeys = c.hotkeys.map((h) => ({ value: h.code, label: h.label }));
  const modes = c.modes.filter((m) => m.value !== 'ask');
  return (
    <div class="settings">
      <Section title={t('secDictation')} id="dictation">
        <Row title={t('microphone')} htmlFor="micDevice">
          <Select id="micDevice" value={c.micDevice} options={mics} onChange={(v) => setPref('micDevice', v, { micDevice: v })} />
        </Row>
        <Row title={t('hotkeyTalk')} htmlFor="toggleKey" hint={t('hotkeySwapHint')}>
          <Select id="toggleKey" value={c.toggleKey} options={hotkeys} onChange={(v) => setPref('toggleKey', v,
            { toggleKey: v, askKey: v === c.askKey ? c.toggleKey : c.askKey })} />
        </Row>
        <Row title={t('hotkeyAsk')} htmlFor="askKey">
          <Select id="askKey" value={c.askKey} options={hotkeys} onChange={(v) => setPref('askKey', v,
            { askKey: v, toggleKey: v === c.toggleKey ? c.askKey : c.toggleKey })} />
        </Row>
      </Section>

      <Section title={t('secPolish')} id="polish">
        {p.sourceLabel && <div class="source-line"><span class="muted">{t('sourceLabel')}</span> <span class="tag">{p.sourceLabel}</span></div>}
        {c.polishRoute && <RouteRow r={c.polishRoute} />}
        <Row title={t('mode')} htmlFor="mode">
          <Select id="mode" value={c.mode} options={modes} onChange={(v) => setPref('mode', v, { mode: v })} />
        </Row>
        <Row title={t('tone')} htmlFor="tone">
          <Select id="tone" value={c.tone} options={c.tones} onChange={(v) => setPref('tone', v, { tone: v })} />
        </Row>
        <Row title={t('translateTarget')} htmlFor="translateTarget">
          <Select id="translateTarget" value={c.translateTarget}
            options={[...new Set([...translateTargets, c.translateTarget])].map((x) => ({ value: x, label: x }))}
            onChange={(v) => setPref('translateTarget', v, { translateTarget: v })} />
        </Row>
        <Row title={t('autoMode')} hint={t('autoModeHint')} htmlFor="autoMode">
          <Toggle id="autoMode" label={t('autoMode')} checked={c.autoMode} onChange={(v) => setPref('autoMode', v, { autoMode: v })} />
        </Row>
        <Row title={t('cleanSpeech')} hint={t('cleanSpeechHint')} htmlFor="cleanSpeech">
          <Toggle id="cleanSpeech" label={t('cleanSpeech')} checked={p.cleanSpeech}
            onChange={(v) => { prefs.value = { ...p, cleanSpeech: v }; setPref('cleanSpeech', v, v ? { mode: 'clean' } : undefined); }} />
        </Row>
        <CloudSection c={c} />
        <LocalSection c={c} />
      </Section>

      {c.endpoint && (
        <Section title={t('endpointTitle')} id="endpoint">
          <EndpointForm e={c.endpoint} />
          <ServersList e={c.endpoint} />
        </Section>
      )}

      <Section title={t('secLearning')} id="learning">
        <Row title={t('learnWords')} hint={t('learnWordsHint')} htmlFor="learnWords">
          <Toggle id="learnWords" label={t('learnWords')} checked={c.learnWords !== 'off'}
            onChange={(v) => setPref('learnWords', v ? 'auto' : 'off', { learnWords: v ? 'auto' : 'off' })} />
        </Row>
        <Row title={t('builtinLexicon')} hint={t('builtinLexiconHint')} htmlFor="builtinLexicon">
          <Toggle id="builtinLexicon" label={t('builtinLexicon')} checked={c.builtinLexicon}
            onChange={(v) => setPref('builtinLexicon', v, { builtinLexicon: v })} />
        </Row>
        <Row title={t('saveHistory')} hint={t('saveHistoryHint')} htmlFor="saveHistory">
          <Toggle id="saveHistory" label={t('saveHistory')} checked={c.saveHistory}
            onChange={(v) => setPref('saveHistory', v, { saveHistory: v })} />
        </Row>
      </Section>

      <ModelsSection c={c} />

      <Section title={t('secGeneral')} id="general">
        <Row title={t('language')} htmlFor="appLanguage">
          <Select<PrefValues['appLanguage']> id="appLanguage" value={c.appLanguage as PrefValues['appLanguage']}
            options={[{ value: 'auto', label: t('langAuto') }, { value: 'zh', label: '简体中文' }, { value: 'en', label: 'English' }]}
            onChange={(v) => setPref('appLanguage', v, { appLanguage: v })} />
        </Row>
        {c.startAtLogin !== undefined && (
          <Row title={t('startAtLogin')} hint={t('startAtLoginHint')} htmlFor="startAtLogin">
            <Toggle id="startAtLogin" label={t('startAtLogin')} checked={c.startAtLogin}
              onChange={(v) => { config.value = { ...c, startAtLogin: v }; send('setStartAtLogin', { value: v }); }} />
          </Row>
        )}
        <Row title={t('appearance')} hint={t('appearanceHint')} htmlFor="crystalDark">
          <Toggle id="crystalDark" label={t('appearance')} checked={p.crystalDark}
            onChange={(v) => { prefs.value = { ...p, crystalDark: v }; setPref('crystalDark', v); }} />
        </Row>
      </Section>

      <Section title={t('secOrb')} id="orb">
        <OrbPicker current={p.orbStyle} />
      </Section>

      <Section title={t('secAbout')} id="about">
        <Row title="Zelk" hint={t('version', { v: c.appVersion })}>
          <button type="button" class="btn small" data-cmd="checkUpdate" onClick={() => send('checkUpdate')}>
            <Icon name="refresh" size={16} /> {t('checkUpdate')}
          </button>
        </Row>
      </Section>
    </div>
  );
}
