import { useEffect, useRef, useState } from 'preact/hooks';
import { send } from '../native';
import { t } from '../i18n';
import { Icon } from '../icons';
import { history } from '../store';
import { CopyButton, Empty } from '../widgets';

// Keyed by the stored source; the label comes in the interface language.
const sourceClasses: Record<string, string> = { 云润色: 'cloud', 本地润色: 'local', 接口润色: 'endpoint' };
const sourceClass = (source: string): string => sourceClasses[source] ?? 'plain';

export function HistoryPage() {
  const h = history.value;
  const [query, setQuery] = useState(h.query);
  const [confirming, setConfirming] = useState(false);
  const [open, setOpen] = useState<number | null>(null);
  const input = useRef<HTMLInputElement>(null);
  const timer = useRef<number | undefined>(undefined);

  const search = (q: string) => {
    setQuery(q);
    clearTimeout(timer.current);
    timer.current = window.setTimeout(() => send('historySearch', { query: q }), 180);
  };
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if ((e.key === '/' && document.activeElement?.tagName !== 'INPUT') || (e.ctrlKey && e.key.toLowerCase() === 'f')) {
        e.preventDefault();
        input.current?.focus();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => { window.removeEventListener('keydown', onKey); clearTimeout(timer.current); };
  }, []);

  return (
    <div class="history">
      <div class="toolbar">
        <div class="search">
          <Icon name="search" size={16} />
          <input ref={input} type="search" placeholder={t('searchHistory')} aria-label={t('searchHistory')} value={query}
            maxLength={200} onInput={(e) => search((e.target as HTMLInputElement).value)}
            onKeyDown={(e) => { if (e.key === 'Escape' && query) { e.stopPropagation(); search(''); } }} />
          <kbd class="search-kbd" aria-hidden="true">/</kbd>
        </div>
        <span class="muted count" aria-live="polite">
          {h.total > h.items.length ? t('resultsOf', { n: h.items.length, total: h.total })
            : h.items.length === 1 ? t('resultsOne') : t('results', { n: h.items.length })}
        </span>
        {confirming ? (
          <div class="confirm" role="alertdialog" aria-label={t('clearHistoryConfirm')}>
            <span>{t('clearHistoryConfirm')}</span>
            <button type="button" class="btn danger small" data-cmd="historyClear" onClick={() => { send('historyClear'); setConfirming(false); }}>{t('confirm')}</button>
            <button type="button" class="btn ghost small" onClick={() => setConfirming(false)} autoFocus>{t('cancel')}</button>
          </div>
        ) : (
          <button type="button" class="btn ghost small" disabled={!h.items.length && !h.query} onClick={() => setConfirming(true)}>
            <Icon name="trash" size={16} /> {t('clearHistory')}
          </button>
        )}
      </div>
      {!h.saveHistory && <div class="banner">{t('historyOff')}</div>}
      {h.items.length === 0 ? (
        <Empty>{h.query ? t('noMatches', { q: h.query }) : t('historyEmpty')}</Empty>
      ) : (
        <ul class="list" aria-label={t('history')}>
          {h.items.map((item) => {
            const expanded = open === item.id;
            const hasDetails = (item.raw && item.raw !== item.text) || item.original;
            return (
              <li class="card item history-item" key={item.id} data-id={item.id}>
                <div class="item-head">
                  <span class="time">{item.time}</span>
                  {item.app && <span class="app">{item.app}</span>}
                  {item.mode && <span class="tag">{item.mode}</span>}
                  {item.source && <span class={`tag source ${sourceClass(item.source)}`} data-source={item.source}>{item.sourceLabel || item.source}</span>}
                  <span class="spacer" />
                  {hasDetails && (
                    <button type="button" class="btn ghost small" aria-expanded={expanded} onClick={() => setOpen(expanded ? null : item.id)}>
                      {t('showDetails')}
                    </button>
                  )}
                  <CopyButton onCopy={() => send('copyText', { text: item.text })} />
                </div>
                <p class="item-text">{item.text}</p>
                {expanded && (
                  <div class="details">
                    {item.original && <div><div class="detail-label">{t('selection')}</div><p>{item.original}</p></div>}
                    {item.raw && item.raw !== item.text && (
                      <div><div class="detail-label">{item.original ? t('instruction') : t('recognised')}</div><p>{item.raw}</p></div>
                    )}
                  </div>
                )}
              </li>
            );
          })}
        </ul>
      )}
      {h.items.length < h.total && (
        <div class="more">
          <button type="button" class="btn ghost small" data-cmd="historyMore" onClick={() => send('historyMore')}>{t('showMore')}</button>
        </div>
      )}
    </div>
  );
}
