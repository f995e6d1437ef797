// The messages between the page and the application, as types: a command the
// native side does not know, or with the wrong arguments, does not compile.

export type Page = 'overview' | 'history' | 'notes' | 'dictionary' | 'settings';

export type SessionSnapshot = { level: number; phase: string; message?: string; startedAt?: number };
export type Caption = { committed: string; pending: string };
export type Receipt = { empty?: boolean; text?: string; app?: string; time?: string; chars?: number; mode?: string; tone?: string };
export type Stats = { todayChars: number; totalChars: number; totalCount: number; totalMinutes: number; activeDays: number; streak: number };
export type Day = { date: string; chars: number; count: number };
export type Prefs = {
  cleanSpeech: boolean; writtenTone: boolean; crystalDark: boolean; orbStyle: number;
  hotkeyTalk: string; hotkeyAsk: string; cloudReady: boolean; sourceLabel: string;
};
export type HistoryItem = { id: number; time: string; app: string; mode: string; text: string; raw: string; source: string; sourceLabel?: string; original: string };
export type HistorySnapshot = { items: HistoryItem[]; total: number; saveHistory: boolean; query: string };
export type NoteItem = { id: number; kind: 'task' | 'note'; time: string; text: string; done: boolean };
export type DictItem = { from: string; to: string; entry: string };
export type DictSnapshot = { terms: string[]; suggestions: DictItem[]; learned: DictItem[] };
export type ModelRole = 'streaming' | 'finalPass';
export type AsrModel = { name: string; kind: string; languages: string[]; size: string; installed: boolean; inUse: boolean; isDefault: boolean };
export type CloudPolish = { visible: boolean; showToggle?: boolean; enabled?: boolean; active?: boolean; line?: string; notice?: string; busy?: boolean };
export type RouteName = 'cloud' | 'endpoint' | 'local' | 'off';
export type PolishRoute = { current: RouteName; label: string; choices: { value: RouteName; label: string; available: boolean }[] };
export type LoopbackServer = { port: number; url: string; models: string[] };
// The user's own endpoint: never its key, only whether one is kept.
export type Endpoint = {
  configured: boolean; url: string; model: string; allowHttp: boolean; keyStored: boolean;
  busy: boolean; error: string; check: { state: 'none' | 'ok' | 'failed'; text?: string; models?: string[] };
  scanning: boolean; scanned: boolean; servers: LoopbackServer[]; noServers: string;
};
export type Config = {
  micDevice: string; micDevices: { uid: string; name: string; bluetooth: boolean }[]; appVersion: string;
  toggleKey: number; askKey: number; hotkeys: { code: number; label: string }[];
  mode: string; modes: { value: string; label: string }[]; tone: number; tones: { value: number; label: string }[];
  translateTarget: string; autoMode: boolean; saveHistory: boolean; learnWords: string; builtinLexicon: boolean;
  orbStyle: number; appLanguage: string; lang: string; cloudReady: boolean;
  source: { label: string; remaining: string }; cloudPolish: CloudPolish;
  polishRoute?: PolishRoute; endpoint?: Endpoint;
  localPolish: boolean; localState: string; localProgress: number; localSize: string;
  localSupported?: boolean; localUnsupported?: string;
  onboardingAuto: boolean; onboardingRequests: number;
  asrState: string; asrProgress: number; asrDetail: string; asrSize: string;
  asrModels?: { [role in ModelRole]?: AsrModel[] };
  asrInstalling?: string[];
  asrFailedModel?: string;
  asrTransfer?: { model: string; received: number; total: number };
  startAtLogin?: boolean;
};

// What the application pushes: each event with its snapshot.
export type Snapshots = {
  state: SessionSnapshot;
  caption: Caption;
  receipt: Receipt;
  stats: Stats;
  activity: { days: Day[] };
  prefs: Prefs;
  nav: { panel: Page };
  history: HistorySnapshot;
  notes: { items: NoteItem[] };
  dict: DictSnapshot;
  config: Config;
};
export type Event =
  | { [K in keyof Snapshots]: { event: K; data: Snapshots[K] } }[keyof Snapshots]
  | { event: 'init'; data: Snapshots };

// The settings the page may change, with the value each takes.
export type PrefValues = {
  orbStyle: number; toggleKey: number; askKey: number; mode: string; tone: number; translateTarget: string;
  micDevice: string; appLanguage: 'auto' | 'zh' | 'en'; cleanSpeech: boolean; writtenTone: boolean;
  crystalDark: boolean; autoMode: boolean; learnWords: 'off' | 'auto'; builtinLexicon: boolean;
  saveHistory: boolean; onboardingDone: boolean; localPolish: boolean; cloudPolish: boolean;
};
export type PrefKey = keyof PrefValues;

// Every command with its arguments.
export type Commands = {
  ready: {}; windowClose: {}; windowMini: {}; windowZoom: {};
  startDictation: {}; askRewrite: {}; runDemo: {};
  copyLast: {}; copyText: { text: string };
  historyClear: {}; historySearch: { query: string }; historyMore: {};
  noteToggle: { id: number; done: boolean }; noteDelete: { id: number }; notesClearDone: {}; notesExport: {};
  dictSet: { terms: string[] }; dictForget: { entry: string }; dictAccept: { entry: string }; dictDismiss: { entry: string };
  localModelDownload: {}; asrModelDownload: {}; asrModelCancel: {};
  asrModelUse: { role: ModelRole; name: string }; asrModelInstall: { name: string };
  setStartAtLogin: { value: boolean };
  cloudPolishRefresh: {};
  polishRouteSet: { route: RouteName };
  endpointSave: { url: string; model: string; key: string; allowHttp: boolean };
  endpointCheck: {}; endpointForget: {};
  endpointScan: { port?: number };
  endpointUseServer: { port: number; model: string };
  setPref: { [K in PrefKey]: { key: K; value: PrefValues[K] } }[PrefKey];
  checkUpdate: {};
  openPage: { page: Page };
};
export type CommandName = keyof Commands;
export type Command = { [K in CommandName]: { cmd: K } & Commands[K] }[CommandName];
