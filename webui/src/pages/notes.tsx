import { useState } from 'preact/hooks';
import { send } from '../native';
import { t } from '../i18n';
import { Icon } from '../icons';
import { notes } from '../store';
import { CopyButton, Empty } from '../widgets';

type Filter = 'all' | 'task' | 'note';

export function NotesPage() {
  const [filter, setFilter] = useState<Filter>('all');
  const all = notes.value;
  const items = filter === 'all' ? all : all.filter((n) => n.kind === filter);
  const doneCount = all.filter((n) => n.kind === 'task' && n.done).length;
  const filters: [Filter, string, number][] = [
    ['all', t('allNotes'), all.length],
    ['task', t('tasks'), all.filter((n) => n.kind === 'task').length],
    ['note', t('notesOnly'), all.filter((n) => n.kind === 'note').length],
  ];
  return (
    <div class="notes">
      <div class="toolbar">
        <div class="segmented" role="radiogroup" aria-label={t('notes')}>
          {filters.map(([f, label, n]) => (
            <button type="button" role="radio" aria-checked={filter === f} class={filter === f ? 'on' : ''} key={f} onClick={() => setFilter(f)}>
              {label} <span class="count">{n}</span>
            </button>
          ))}
        </div>
        <span class="spacer" />
        <button type="button" class="btn ghost small" data-cmd="notesClearDone" disabled={!doneCount} onClick={() => send('notesClearDone')}>
          <Icon name="check" size={16} /> {t('clearDone')}
        </button>
        <CopyButton onCopy={() => send('notesExport')} label={t('exportNotes')} icon="export" done={t('exported')} />
      </div>
      {items.length === 0 ? <Empty>{t('notesEmpty')}</Empty> : (
        <ul class="list" aria-label={t('notes')}>
          {items.map((n) => (
            <li class={`card item note-item kind-${n.kind}${n.done ? ' done' : ''}`} key={n.id} data-id={n.id}>
              {n.kind === 'task' ? (
                <button type="button" role="checkbox" aria-checked={n.done} class="check" aria-label={n.done ? t('markOpen') : t('markDone')}
                  onClick={() => send('noteToggle', { id: n.id, done: !n.done })}>
                  {n.done && <Icon name="check" size={14} />}
                </button>
              ) : <span class="note-dot" aria-hidden="true" />}
              <div class="note-body">
                <p class="item-text">{n.text}</p>
                <span class="time">{n.time} · {n.kind === 'task' ? t('tasks') : t('notesOnly')}</span>
              </div>
              <button type="button" class="icon-btn" aria-label={`${t('delete')}: ${n.text}`} title={t('delete')} onClick={() => send('noteDelete', { id: n.id })}>
                <Icon name="trash" size={16} />
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
