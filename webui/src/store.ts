import { computed, signal } from '@preact/signals';
import type { Message } from './native';

export type Page = 'overview' | 'history' | 'notes' | 'dictionary' | 'settings';
export const pages: Page[] = ['overview', 'history', 'notes', 'dictionary', 'settings'];

export type SessionSnapshot = { level: number; phase: string; message?: string; startedAt?: number };
export type Receipt = { empty?: boolean; text?: string; app?: string; time?: string; chars?: number; mode?: string; tone?: string };
export type Stats = { todayChars: number; totalChars: number; totalCount: number; totalMinutes: number; activeDays: number; streak: number };
export type Day = { date: string; chars: number; count: number };
export type Prefs = {
  cleanSpeech: boolean; writtenTone: boolean; crystalDark: boolean; orbStyle: number;
  hotkeyTalk: string; hotkeyAsk: string; cloudReady: boolean; sourceLabel: string;
};
export type HistoryItem = { id: number; time: string; app: string; mode: string; text: string; raw: string; source: string; original: string };
export type NoteItem = { id: number; kind: 'task' | 'note'; time: string; text: string; done: boolean };
export type DictItem = { from: string; to: string; entry: string };
export type AsrModel = { name: string; kind: string; languages: string[]; size: string; installed: boolean; inUse: boolean; isDefault: boolean };
export type CloudPolish = { visible: boolean; showToggle?: boolean; enabled?: boolean; active?: boolean; line?: string; notice?: string; busy?: boolean };
export type Config = {
  micDevice: string; micDevices: { uid: string; name: string; bluetooth: boolean }[]; appVersion: string;
  toggleKey: number; askKey: number; hotkeys: { code: number; label: string }[];
  mode: string; modes: { value: string; label: string }[]; tone: number; tones: { value: number; label: string }[];
  translateTarget: string; autoMode: boolean; saveHistory: boolean; learnWords: string; builtinLexicon: boolean;
  orbStyle: number; appLanguage: string; lang: string; cloudReady: boolean;
  source: { label: string; remaining: string }; cloudPolish: CloudPolish;
  localPolish: boolean; localState: string; localProgress: number; localSize: string;
  localSupported?: boolean; localUnsupported?: string;
  onboardingAuto: boolean; onboardingRequests: number;
  asrState: string; asrProgress: number; asrDetail: string; asrSize: string;
  asrModels?: { streaming?: AsrModel[]; finalPass?: AsrModel[] };
  asrInstalling?: string[];
  startAtLogin?: boolean;
};

export const session = signal<SessionSnapshot>({ level: 0, phase: 'idle' });
export const caption = signal({ committed: '', pending: '' });
export const receipt = signal<Receipt>({ empty: true });
export const stats = signal<Stats>({ todayChars: 0, totalChars: 0, totalCount: 0, totalMinutes: 0, activeDays: 0, streak: 0 });
export const activity = signal<Day[]>([]);
export const prefs = signal<Prefs>({
  cleanSpeech: true, writtenTone: false, crystalDark: false, orbStyle: 1,
  hotkeyTalk: 'F2', hotkeyAsk: 'F3', cloudReady: false, sourceLabel: '',
});
export const history = signal<{ items: HistoryItem[]; saveHistory: boolean; query: string }>({ items: [], saveHistory: true, query: '' });
export const notes = signal<NoteItem[]>([]);
export const dict = signal<{ terms: string[]; suggestions: DictItem[]; learned: DictItem[] }>({ terms: [], suggestions: [], learned: [] });
export const config = signal<Config | null>(null);
export const page = signal<Page>('overview');
export const received = signal(false);

export const lang = computed(() => (config.value?.lang === 'zh' ? 'zh' : config.value ? 'en' : navigatorLang()));

function navigatorLang(): 'zh' | 'en' {
  return (navigator.language || '').toLowerCase().startsWith('zh') ? 'zh' : 'en';
}

const arrayOr = <T>(v: unknown, fallback: T[]): T[] => (Array.isArray(v) ? (v as T[]) : fallback);
const objectOr = <T>(v: unknown, fallback: T): T => (v && typeof v === 'object' && !Array.isArray(v) ? (v as T) : fallback);

function apply(event: string, data: any): void {
  switch (event) {
    case 'state': session.value = objectOr(data, session.value); break;
    case 'caption': caption.value = objectOr(data, caption.value); break;
    case 'receipt': receipt.value = objectOr(data, { empty: true }); break;
    case 'stats': stats.value = objectOr(data, stats.value); break;
    case 'activity': activity.value = arrayOr<Day>(data?.days, []); break;
    case 'prefs': prefs.value = objectOr(data, prefs.value); break;
    case 'history': history.value = { items: arrayOr(data?.items, []), saveHistory: data?.saveHistory !== false, query: String(data?.query ?? '') }; break;
    case 'notes': notes.value = arrayOr(data?.items, []); break;
    case 'dict': dict.value = { terms: arrayOr(data?.terms, []), suggestions: arrayOr(data?.suggestions, []), learned: arrayOr(data?.learned, []) }; break;
    case 'config': config.value = objectOr(data, config.value); break;
    case 'nav': if (pages.includes(data?.panel)) page.value = data.panel; break;
  }
}

export function receive(message: Message): void {
  if (message.event === 'init') {
    const d = objectOr<Record<string, any>>(message.data, {});
    for (const key of Object.keys(d)) apply(key, d[key]);
    received.value = true;
    return;
  }
  apply(message.event, message.data);
}
