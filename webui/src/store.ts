import { computed, signal } from '@preact/signals';
import { send } from './native';
import type { Config, Day, DictSnapshot, Event, HistoryItem, HistorySnapshot, NoteItem, Page, Prefs, Receipt, SessionSnapshot, Snapshots, Stats } from './protocol';

export const pages: Page[] = ['overview', 'history', 'notes', 'dictionary', 'settings'];

export const session = signal<SessionSnapshot>({ level: 0, phase: 'idle' });
export const caption = signal({ committed: '', pending: '' });
export const receipt = signal<Receipt>({ empty: true });
export const stats = signal<Stats>({ todayChars: 0, totalChars: 0, totalCount: 0, totalMinutes: 0, activeDays: 0, streak: 0 });
export const activity = signal<Day[]>([]);
export const prefs = signal<Prefs>({
  cleanSpeech: true, writtenTone: false, crystalDark: false, orbStyle: 1,
  hotkeyTalk: 'F2', hotkeyAsk: 'F3', cloudReady: false, sourceLabel: '',
});
export const history = signal<HistorySnapshot>({ items: [], total: 0, saveHistory: true, query: '' });
export const notes = signal<NoteItem[]>([]);
export const dict = signal<DictSnapshot>({ terms: [], suggestions: [], learned: [] });
export const config = signal<Config | null>(null);
export const page = signal<Page>('overview');
export const received = signal(false);

export const lang = computed(() => (config.value?.lang === 'zh' ? 'zh' : config.value ? 'en' : navigatorLang()));

function navigatorLang(): 'zh' | 'en' {
  return (navigator.language || '').toLowerCase().startsWith('zh') ? 'zh' : 'en';
}

// Shows a page at once and tells the application, which confirms it with "nav".
export function openPage(p: Page): void {
  page.value = p;
  send('openPage', { page: p });
}

// Snapshots are untrusted too: a member of the wrong shape keeps what is shown.
const arrayOr = <T>(v: unknown, fallback: T[]): T[] => (Array.isArray(v) ? (v as T[]) : fallback);
const objectOr = <T>(v: unknown, fallback: T): T => (v && typeof v === 'object' && !Array.isArray(v) ? (v as T) : fallback);

function apply<K extends keyof Snapshots>(event: K, value: Snapshots[K]): void;
function apply(event: string, value: unknown): void {
  const data = value as any;
  switch (event) {
    case 'state': session.value = objectOr(data, session.value); break;
    case 'caption': caption.value = objectOr(data, caption.value); break;
    case 'receipt': receipt.value = objectOr(data, { empty: true }); break;
    case 'stats': stats.value = objectOr(data, stats.value); break;
    case 'activity': activity.value = arrayOr<Day>(data?.days, []); break;
    case 'prefs': prefs.value = objectOr(data, prefs.value); break;
    case 'history': {
      const items = arrayOr<HistoryItem>(data?.items, []);
      const total = Number.isFinite(data?.total) ? Math.max(items.length, data.total) : items.length;
      history.value = { items, total, saveHistory: data?.saveHistory !== false, query: String(data?.query ?? '') };
      break;
    }
    case 'notes': notes.value = arrayOr(data?.items, []); break;
    case 'dict': dict.value = { terms: arrayOr(data?.terms, []), suggestions: arrayOr(data?.suggestions, []), learned: arrayOr(data?.learned, []) }; break;
    case 'config': config.value = objectOr(data, config.value); break;
    case 'nav': if (pages.includes(data?.panel)) page.value = data.panel; break;
  }
}

export function receive(message: Event): void {
  if (message.event === 'init') {
    const d = objectOr<Record<string, unknown>>(message.data, {});
    for (const key of Object.keys(d)) apply(key as keyof Snapshots, d[key] as never);
    received.value = true;
    return;
  }
  apply(message.event, message.data);
}
