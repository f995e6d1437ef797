// Line icons drawn for 20×20, stroke follows the text colour.
const paths: Record<string, string> = {
  overview: 'M3 10.5 10 4l7 6.5M5 9v7h4v-4h2v4h4V9',
  history: 'M10 5v5l3 2M3.5 10a6.5 6.5 0 1 0 2-4.7M3 3v3h3',
  notes: 'M5 3h7l3 3v11H5zM12 3v3h3M7.5 10h5M7.5 13h5',
  dictionary: 'M4 4.5A1.5 1.5 0 0 1 5.5 3H16v12H5.5A1.5 1.5 0 0 0 4 16.5zM4 16.5A1.5 1.5 0 0 0 5.5 18H16M8 7h5',
  settings: 'M10 12.5a2.5 2.5 0 1 0 0-5 2.5 2.5 0 0 0 0 5zM16 10l1.5-1-1.5-2.6-1.7.6-1.4-.8L12.5 4.5h-3l-.4 1.7-1.4.8-1.7-.6L4.5 9 6 10l-1.5 1 1.5 2.6 1.7-.6 1.4.8.4 1.7h3l.4-1.7 1.4-.8 1.7.6L17.5 11z',
  mic: 'M10 3a2.5 2.5 0 0 0-2.5 2.5v4a2.5 2.5 0 0 0 5 0v-4A2.5 2.5 0 0 0 10 3zM5 9.5a5 5 0 0 0 10 0M10 14.5V17',
  wand: 'M4 16 13 7M11.5 5.5l3 3M15 3v2M16 4h-2M5 5v2M6 6H4M16 13v2M17 14h-2',
  play: 'M7 5v10l8-5z',
  copy: 'M7 7h9v9H7zM4 13V4h9',
  trash: 'M4 6h12M8 6V4h4v2M6 6l1 11h6l1-11',
  search: 'M9 15a6 6 0 1 0 0-12 6 6 0 0 0 0 12zM13.5 13.5 17 17',
  check: 'M5 10.5 8.5 14 15 6.5',
  close: 'M5 5l10 10M15 5 5 15',
  minus: 'M5 10h10',
  square: 'M5.5 5.5h9v9h-9z',
  plus: 'M10 4v12M4 10h12',
  download: 'M10 3v10M6 9l4 4 4-4M4 16h12',
  export: 'M10 13V3M6 7l4-4 4 4M4 12v4h12v-4',
  refresh: 'M15.5 8A6 6 0 0 0 4.6 7M4.5 12a6 6 0 0 0 10.9 1M4 3.5V7h3.5M16 16.5V13h-3.5',
  spark: 'M10 3l1.6 4.4L16 9l-4.4 1.6L10 15l-1.6-4.4L4 9l4.4-1.6z',
  flame: 'M10 17a5 5 0 0 0 5-5c0-3-2.5-4.5-3-8-2 1.5-3 3.5-3 5-1-.5-1.5-1.5-1.5-2.5C6 8 5 10 5 12a5 5 0 0 0 5 5z',
};

export function Icon({ name, size = 18 }: { name: keyof typeof paths | string; size?: number }) {
  return (
    <svg class="icon" width={size} height={size} viewBox="0 0 20 20" aria-hidden="true" fill="none"
      stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round">
      <path d={paths[name] ?? ''} />
    </svg>
  );
}
