// The recognition model downloads as the settings page and the first-run guide
// show them: each model's row with its progress, bytes, speed and Cancel, or
// its own error and Retry.
import { useEffect, useRef, useState } from 'preact/hooks';
import { signal } from '@preact/signals';
import { send } from './native';
import { languageName, modelKindName, t } from './i18n';
import { Icon } from './icons';
import { config } from './store';
import type { AsrModel, Config, ModelRole } from './protocol';
import { Progress } from './widgets';

// Decimal units, as the model sizes are given.
export function bytesLabel(n: number): string {
  if (!Number.isFinite(n) || n < 1000) return `${Math.max(0, Math.round(n || 0))} B`;
  if (n < 1e6) return `${Math.round(n / 1e3)} KB`;
  if (n < 1e9) return `${(n / 1e6).toFixed(1)} MB`;
  return `${(n / 1e9).toFixed(2)} GB`;
}

export const downloadBusy = (c: Config) => c.asrState === 'downloading' || c.asrState === 'extracting';

// Received bytes of the size, and the speed over the last seconds; it falls
// to nothing while a stalled server sends nothing.
export function TransferProgress({ c, label }: { c: Config; label: string }) {
  const tr = c.asrTransfer;
  const samples = useRef<[number, number][]>([]);
  const [, redraw] = useState(0);
  useEffect(() => {
    const id = setInterval(() => redraw((n) => n + 1), 1000);
    return () => clearInterval(id);
  }, []);
  if (c.asrState === 'extracting' || !tr) {
    return (
      <div class="inline-progress transfer">
        <Progress value={c.asrProgress} label={label} />
        <span>{c.asrState === 'extracting' ? t('extracting') : `${Math.round(c.asrProgress * 100)}%`}</span>
        <CancelButton />
      </div>
    );
  }
  const now = Date.now();
  const s = samples.current;
  if (!s.length || s[s.length - 1][1] !== tr.received) s.push([now, tr.received]);
  while (s.length > 1 && now - s[0][0] > 5000) s.shift();
  const [since, from] = s[0];
  const speed = now - since >= 1000 ? (tr.received - from) / ((now - since) / 1000) : 0;
  return (
    <div class="inline-progress transfer">
      <Progress value={tr.total > 0 ? tr.received / tr.total : 0} label={label} />
      <span class="bytes">{t('transferOf', { received: bytesLabel(tr.received), total: bytesLabel(tr.total) })}</span>
      <span class="speed">{t('perSecond', { speed: bytesLabel(speed) })}</span>
      <CancelButton />
    </div>
  );
}

function CancelButton() {
  return (
    <button type="button" class="btn ghost small" data-cmd="asrModelCancel" onClick={() => send('asrModelCancel')}>
      {t('cancel')}
    </button>
  );
}

// Set once the user picks another model here: the recognisers load at start-up.
export const modelChanged = signal(false);

function useModel(role: ModelRole, name: string) {
  const c = config.value;
  const list = c?.asrModels?.[role];
  if (c && list) {
    config.value = { ...c, asrModels: { ...c.asrModels, [role]: list.map((m) => ({ ...m, inUse: m.name === name })) } };
  }
  modelChanged.value = true;
  send('asrModelUse', { role, name });
}

function ModelItem({ m, role, c }: { m: AsrModel; role: ModelRole; c: Config }) {
  const busy = downloadBusy(c);
  const installing = busy && (c.asrInstalling ?? []).includes(m.name);
  const failed = !busy && c.asrState === 'failed' && c.asrFailedModel === m.name;
  return (
    <li class={`model-item${m.inUse ? ' on' : ''}${failed ? ' failed' : ''}`} data-model={m.name}>
      <div class="model-text">
        <div class="model-title">
          <span>{modelKindName(m.kind)}</span>
          <span class="muted">{m.languages.map(languageName).join(' · ')}</span>
          {m.isDefault && <span class="tag">{t('modelDefault')}</span>}
        </div>
        <div class="model-name" title={m.name}>{m.name}</div>
        {failed && <div class="error-text" role="alert">{c.asrDetail}</div>}
      </div>
      {!installing && <span class="model-size">{m.size}</span>}
      <div class="model-action">
        {installing ? (
          <TransferProgress c={c} label={m.name} />
        ) : failed ? (
          <button type="button" class="btn small" data-cmd="asrModelInstall" aria-label={`${t('retry')}: ${m.name}`}
            onClick={() => send('asrModelInstall', { name: m.name })}>
            <Icon name="refresh" size={16} /> {t('retry')}
          </button>
        ) : m.inUse ? (
          <span class={`tag${m.installed ? ' in-use' : ''}`}>
            {m.installed && <Icon name="check" size={14} />}{m.installed ? t('modelInUse') : `${t('modelInUse')} · ${t('modelNotDownloaded')}`}
          </span>
        ) : m.installed ? (
          <button type="button" class="btn small" data-cmd="asrModelUse" aria-label={`${t('modelUse')}: ${m.name}`}
            onClick={() => useModel(role, m.name)}>{t('modelUse')}</button>
        ) : (
          <button type="button" class="btn ghost small" data-cmd="asrModelInstall" disabled={busy}
            aria-label={`${t('download')}: ${m.name}`} onClick={() => send('asrModelInstall', { name: m.name })}>
            <Icon name="download" size={16} /> {t('download')}
          </button>
        )}
      </div>
    </li>
  );
}

export function ModelList({ role, c, others }: { role: ModelRole; c: Config; others?: boolean }) {
  const models = (c.asrModels?.[role] ?? []).filter((m) => !others || !m.inUse);
  if (!models.length) return null;
  const title = role === 'streaming' ? t('modelsStreaming') : t('modelsFinal');
  return (
    <div class="model-role" data-role={role}>
      <div class="model-role-head">
        <h3 class="sub-title">{title}</h3>
        <span class="row-hint">{role === 'streaming' ? t('modelsStreamingHint') : t('modelsFinalHint')}</span>
      </div>
      <ul class="model-list" aria-label={title}>
        {models.map((m) => <ModelItem m={m} role={role} c={c} key={m.name} />)}
      </ul>
    </div>
  );
}

// The models in use as one line: ready, missing, on their way, or failed.
export function inUseState(c: Config): 'ready' | 'missing' | 'downloading' | 'extracting' | 'failed' {
  const all = [...(c.asrModels?.streaming ?? []), ...(c.asrModels?.finalPass ?? [])];
  const inUse = all.filter((m) => m.inUse);
  const installing = c.asrInstalling ?? [];
  // Without the catalogue (an older application) the downloader's state is all there is.
  if (!inUse.length) return c.asrState === 'ready' || c.asrState === 'missing' ? c.asrState : (c.asrState as 'failed');
  // A download this window did not start (or of the models in use) is theirs;
  // fetching another catalogue model leaves the models in use as they are.
  if (downloadBusy(c)) {
    const known = installing.filter((n) => all.some((m) => m.name === n));
    if (!known.length || inUse.some((m) => known.includes(m.name))) return c.asrState as 'downloading' | 'extracting';
  }
  if (c.asrState === 'failed' && (!c.asrFailedModel || inUse.some((m) => m.name === c.asrFailedModel))) return 'failed';
  return inUse.every((m) => m.installed) ? 'ready' : 'missing';
}
