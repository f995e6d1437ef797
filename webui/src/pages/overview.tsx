import { useEffect, useState } from 'preact/hooks';
import { send } from '../native';
import { t } from '../i18n';
import { Icon } from '../icons';
import { Orb } from '../orb';
import { activity, caption, config, openPage, prefs, receipt, session, stats } from '../store';
import { CopyButton } from '../widgets';
import { downloadBusy, inUseState, ModelList, TransferProgress } from '../downloads';

const fmt = (n: number) => (Number.isFinite(n) ? n.toLocaleString('en-US') : '0');

function pad(n: number) { return n < 10 ? `0${n}` : String(n); }
export function isoDate(d: Date): string { return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`; }

function greeting(): string {
  const h = new Date().getHours();
  return h < 11 ? t('greetingMorning') : h >= 18 ? t('greetingEvening') : t('greetingDay');
}

function Elapsed({ startedAt }: { startedAt?: number }) {
  const [now, setNow] = useState(Date.now());
  useEffect(() => { const id = setInterval(() => setNow(Date.now()), 500); return () => clearInterval(id); }, []);
  if (!startedAt) return null;
  const s = Math.max(0, Math.floor(now / 1000 - startedAt));
  return <span class="elapsed">{Math.floor(s / 60)}:{pad(s % 60)}</span>;
}

function Hero() {
  const s = session.value;
  const p = prefs.value;
  const recording = s.phase === 'recording';
  const live = recording || s.phase === 'refining';
  const modelsReady = !config.value || inUseState(config.value) === 'ready';
  return (
    <section class="card hero" aria-label={t('startDictation')}>
      <div class="hero-orb"><Orb style={p.orbStyle} size={104} active={recording} level={s.level} /></div>
      <div class="hero-body">
        {live ? (
          <div class="live" aria-live="polite">
            <div class="live-head">
              <span class={`badge phase-${s.phase}`}>{recording ? t('phaseRecording') : (s.message || t('phaseRefining'))}</span>
              {recording && <Elapsed startedAt={s.startedAt} />}
            </div>
            <p class="live-caption">
              <span>{caption.value.committed}</span><span class="pending">{caption.value.pending}</span>
              {!caption.value.committed && !caption.value.pending && <span class="pending">…</span>}
            </p>
          </div>
        ) : (
          <>
            <h2 class="hero-title">{greeting()}</h2>
            <p class="hero-hint">{t('heroHint', { key: p.hotkeyTalk })}</p>
            {(s.phase === 'error' || s.phase === 'done') && s.message && (
              <p class={`hero-note phase-${s.phase}`} role="status">{s.message}</p>
            )}
          </>
        )}
        <div class="hero-actions">
          <button type="button" class="btn primary" data-cmd="startDictation" onClick={() => send('startDictation')}
            disabled={!recording && !modelsReady} title={modelsReady ? undefined : t('needModels')}>
            <Icon name="mic" /> {recording ? t('stopDictation') : t('startDictation')} <kbd>{p.hotkeyTalk}</kbd>
          </button>
          <button type="button" class="btn" data-cmd="askRewrite" onClick={() => send('askRewrite')} disabled={!recording && !modelsReady}
            title={modelsReady ? t('askHint', { key: p.hotkeyAsk }) : t('needModels')}>
            <Icon name="wand" /> {t('askRewrite')} <kbd>{p.hotkeyAsk}</kbd>
          </button>
          <button type="button" class="btn ghost" data-cmd="runDemo" onClick={() => send('runDemo')}>
            <Icon name="play" /> {t('runDemo')}
          </button>
        </div>
      </div>
    </section>
  );
}

function StatCards() {
  const s = stats.value;
  const items: [string, string, string?, string?][] = [
    [t('today'), fmt(s.todayChars), t('chars'), 'today'],
    [t('totalChars'), fmt(s.totalChars), t('chars')],
    [t('sessions'), fmt(s.totalCount)],
    [t('minutes'), fmt(s.totalMinutes)],
  ];
  return (
    <div class="stats">
      {items.map(([label, value, unit, cls]) => (
        <div class={`card stat ${cls ?? ''}`} key={label}>
          <div class="stat-label">{label}</div>
          <div class="stat-value">{value}{unit && <span class="unit">{unit}</span>}</div>
        </div>
      ))}
    </div>
  );
}

function HeatMap() {
  const byDate = new Map(activity.value.map((d) => [d.date, d]));
  const today = new Date(); today.setHours(12, 0, 0, 0);
  const start = new Date(today); start.setDate(start.getDate() - 111);
  const lead = (start.getDay() + 6) % 7; // Monday first
  const max = Math.max(1, ...activity.value.map((d) => d.chars));
  const cells = [];
  for (let i = 0; i < lead; i++) cells.push(<span class="cell pad" key={`p${i}`} />);
  for (let i = 0; i < 112; i++) {
    const d = new Date(start); d.setDate(start.getDate() + i);
    const key = isoDate(d);
    const a = byDate.get(key);
    const ratio = a ? a.chars / max : 0;
    const level = !a || a.chars <= 0 ? 0 : ratio > 0.75 ? 4 : ratio > 0.5 ? 3 : ratio > 0.25 ? 2 : 1;
    const tip = a && a.chars > 0 ? t('dayTip', { date: key, chars: fmt(a.chars), count: a.count }) : t('dayTipNone', { date: key });
    cells.push(<span class={`cell l${level}${i === 111 ? ' today' : ''}`} key={key} title={tip} data-date={key} role="img" aria-label={tip} />);
  }
  const s = stats.value;
  return (
    <section class="card activity" aria-labelledby="activity-title">
      <div class="card-head">
        <h2 id="activity-title" class="section-title">{t('last112')}</h2>
        <div class="streaks">
          <span class="chip warm"><Icon name="flame" size={15} />{s.streak} {t('days')} · {t('streak')}</span>
          <span class="chip">{s.activeDays} {t('days')} · {t('activeDays')}</span>
        </div>
      </div>
      <div class="heatmap">{cells}</div>
      <div class="legend" aria-hidden="true">
        <span>{t('less')}</span>{[0, 1, 2, 3, 4].map((l) => <span class={`cell l${l}`} key={l} />)}<span>{t('more')}</span>
      </div>
    </section>
  );
}

function LastReceipt() {
  const r = receipt.value;
  return (
    <section class="card receipt" aria-labelledby="receipt-title">
      <div class="card-head">
        <h2 id="receipt-title" class="section-title">{t('lastReceipt')}</h2>
        {!r.empty && <CopyButton onCopy={() => send('copyLast')} />}
      </div>
      {r.empty ? <p class="muted">{t('noReceipt')}</p> : (
        <>
          <p class="receipt-text">{r.text}</p>
          <div class="meta">
            <span>{r.time}</span>{r.app && <span>{r.app}</span>}<span>{r.chars} {t('chars')}</span>
            {r.mode && <span class="tag">{r.mode}</span>}{r.tone && <span class="tag">{r.tone}</span>}
          </div>
        </>
      )}
    </section>
  );
}

export function Guide({ onClose }: { onClose: () => void }) {
  const c = config.value;
  if (!c) return null;
  const state = inUseState(c);
  const busy = state === 'downloading' || state === 'extracting';
  const ready = state === 'ready';
  return (
    <section class="card guide" aria-labelledby="guide-title">
      <div class="card-head">
        <h2 id="guide-title" class="section-title"><Icon name="spark" size={16} /> {t('guideTitle')}</h2>
        <button type="button" class="btn ghost small" onClick={onClose}>{t('guideLater')}</button>
      </div>
      <ol class="steps">
        <li class={`${ready ? 'done' : 'current'}${state === 'failed' ? ' wide' : ''}`}>
          <div class="step-title">{t('guideStep1')}</div>
          <div class="step-hint">{ready ? t('modelsReady') : t('guideStep1Hint', { size: c.asrSize || '—' })}</div>
          {busy && <div class="step-progress"><TransferProgress c={c} label={t('guideStep1')} /></div>}
          {state === 'failed' && <div class="error-text" role="alert">{c.asrDetail}</div>}
          {!ready && !busy && (
            <button type="button" class="btn primary small" data-cmd="asrModelDownload" disabled={downloadBusy(c)} onClick={() => send('asrModelDownload')}>
              <Icon name="download" size={16} /> {state === 'failed' ? t('retry') : t('download')}
            </button>
          )}
          {state === 'failed' && (
            <div class="other-models">
              <div class="step-title">{t('otherModels')}</div>
              <div class="step-hint">{t('otherModelsHint')}</div>
              <ModelList role="streaming" c={c} others />
              <ModelList role="finalPass" c={c} others />
            </div>
          )}
        </li>
        <li class={ready ? 'current' : ''}>
          <div class="step-title">{t('guideStep2')}</div>
          <div class="step-hint">{t('guideStep2Hint', { key: prefs.value.hotkeyTalk })}</div>
        </li>
        <li>
          <div class="step-title">{t('guideStep3')}</div>
          <div class="step-hint">{t('guideStep3Hint')}</div>
          <button type="button" class="btn ghost small" onClick={() => openPage('settings')}>{t('openSettings')}</button>
        </li>
      </ol>
      <div class="guide-foot">
        <button type="button" class="btn small" data-cmd="onboardingDone" onClick={() => { send('setPref', { key: 'onboardingDone', value: true }); onClose(); }}>
          <Icon name="check" size={16} /> {t('guideDone')}
        </button>
      </div>
    </section>
  );
}

export function Overview() {
  const c = config.value;
  const [dismissed, setDismissed] = useState(false);
  const [seenRequests, setSeenRequests] = useState<number | null>(null);
  const requests = c?.onboardingRequests ?? 0;
  // Each new request from the application shows the guide again.
  useEffect(() => {
    if (seenRequests === null) { if (c) setSeenRequests(requests); return; }
    if (requests > seenRequests) { setSeenRequests(requests); setDismissed(false); }
  }, [requests, c]);
  const explicit = seenRequests !== null && requests > 0;
  const showGuide = !!c && !dismissed && (c.onboardingAuto || inUseState(c) !== 'ready' || explicit);
  return (
    <div class="overview">
      <Hero />
      {showGuide && <Guide onClose={() => setDismissed(true)} />}
      <StatCards />
      <div class="two-col">
        <HeatMap />
        <LastReceipt />
      </div>
    </div>
  );
}
