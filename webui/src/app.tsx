import { useEffect, useRef } from 'preact/hooks';
import { send } from './native';
import { t } from './i18n';
import { Icon } from './icons';
import { Orb } from './orb';
import { inUseState } from './downloads';
import { config, lang, openPage, page, pages, prefs, session } from './store';
import { Overview } from './pages/overview';
import { HistoryPage } from './pages/history';
import { NotesPage } from './pages/notes';
import { DictionaryPage } from './pages/dictionary';
import { SettingsPage } from './pages/settings';

function theme(): 'dark' | 'light' {
  const forced = window.__ZELK_APPEARANCE__;
  if (forced === 'dark' || forced === 'light') return forced;
  return prefs.value.crystalDark ? 'dark' : 'light';
}

function Sidebar() {
  const refs = useRef<(HTMLButtonElement | null)[]>([]);
  // Arrow keys move along the list, as in a native sidebar.
  const onKey = (e: KeyboardEvent, i: number) => {
    let next = -1;
    if (e.key === 'ArrowDown') next = (i + 1) % pages.length;
    else if (e.key === 'ArrowUp') next = (i + pages.length - 1) % pages.length;
    else if (e.key === 'Home') next = 0;
    else if (e.key === 'End') next = pages.length - 1;
    if (next < 0) return;
    e.preventDefault();
    openPage(pages[next]);
    refs.current[next]?.focus();
  };
  const phase = session.value.phase;
  // Idle is not "Ready" while the recognisers have no models.
  const models = config.value ? inUseState(config.value) : 'ready';
  const pill = phase === 'idle' && models !== 'ready' ? 'models' : phase;
  return (
    <nav class="sidebar" aria-label="Zelk">
      <div class="brand">
        <Orb style={prefs.value.orbStyle} size={30} active={phase === 'recording'} level={session.value.level} />
        <span class="brand-name">Zelk</span>
      </div>
      <ul class="nav" role="tablist" aria-orientation="vertical">
        {pages.map((p, i) => (
          <li key={p}>
            <button type="button" role="tab" ref={(el) => { refs.current[i] = el; }} id={`tab-${p}`}
              aria-selected={page.value === p} aria-controls="content" tabIndex={page.value === p ? 0 : -1}
              class={`nav-item${page.value === p ? ' active' : ''}`} onClick={() => openPage(p)} onKeyDown={(e) => onKey(e, i)}>
              <Icon name={p} />
              <span>{t(p)}</span>
              <kbd class="nav-kbd" aria-hidden="true">Ctrl {i + 1}</kbd>
            </button>
          </li>
        ))}
      </ul>
      <div class="sidebar-foot">
        <div class={`status-pill phase-${pill}`} role="status">
          <span class="dot" />
          {phase === 'recording' ? t('phaseRecording') : phase === 'refining' ? (session.value.message || t('phaseRefining'))
            : phase === 'error' ? t('phaseError') : phase === 'done' ? t('phaseDone')
            : pill === 'models' ? (models === 'downloading' || models === 'extracting' ? t('modelsDownloading') : t('modelsMissing'))
            : t('phaseIdle')}
        </div>
        <div class="foot-keys">
          <span><kbd>{prefs.value.hotkeyTalk}</kbd> {t('startDictation')}</span>
        </div>
      </div>
    </nav>
  );
}

function TitleBar() {
  return (
    <header class="titlebar">
      <h1 class="page-title">{t(page.value)}</h1>
      <div class="window-buttons">
        <button type="button" class="wbtn" aria-label={t('minimize')} title={t('minimize')} onClick={() => send('windowMini')}><Icon name="minus" size={14} /></button>
        <button type="button" class="wbtn" aria-label={t('zoom')} title={t('zoom')} onClick={() => send('windowZoom')}><Icon name="square" size={13} /></button>
        <button type="button" class="wbtn close" aria-label={t('close')} title={t('close')} onClick={() => send('windowClose')}><Icon name="close" size={14} /></button>
      </div>
    </header>
  );
}

export function App() {
  const content = useRef<HTMLElement>(null);
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.ctrlKey && !e.altKey && !e.shiftKey && e.key >= '1' && e.key <= '5') {
        e.preventDefault();
        openPage(pages[Number(e.key) - 1]);
      } else if (e.ctrlKey && e.key.toLowerCase() === 'w') {
        e.preventDefault();
        send('windowClose');
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
  useEffect(() => {
    content.current?.scrollTo({ top: 0 });
  }, [page.value]);
  const th = theme();
  useEffect(() => {
    document.documentElement.dataset.theme = th;
    document.documentElement.lang = lang.value === 'zh' ? 'zh-CN' : 'en';
    document.title = 'Zelk';
  }, [th, lang.value]);
  const current = page.value;
  return (
    <div class={`shell lang-${lang.value}`} data-ready={config.value ? 'true' : 'false'}>
      <a class="skip" href="#content">{t('skipToContent')}</a>
      <Sidebar />
      <div class="main">
        <TitleBar />
        <main id="content" ref={content} class={`content page-${current}`} role="tabpanel" aria-labelledby={`tab-${current}`} tabIndex={-1}>
          {current === 'overview' && <Overview />}
          {current === 'history' && <HistoryPage />}
          {current === 'notes' && <NotesPage />}
          {current === 'dictionary' && <DictionaryPage />}
          {current === 'settings' && <SettingsPage />}
        </main>
      </div>
    </div>
  );
}
