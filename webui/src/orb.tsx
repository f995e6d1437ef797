// The ten orb styles: pure CSS animations (style.css, .orb-1 … .orb-10).
export function Orb({ style, size = 64, active = false, level = 0 }: { style: number; size?: number; active?: boolean; level?: number }) {
  const n = style >= 1 && style <= 10 ? style : 1;
  const boost = active ? 1 + Math.min(1, Math.max(0, level)) * 0.25 : 1;
  return (
    <div class={`orb orb-${n}${active ? ' orb-active' : ''}`} aria-hidden="true"
      style={{ width: `${size}px`, height: `${size}px`, '--boost': String(boost) }}>
      <span class="orb-core" />
      <span class="orb-layer a" />
      <span class="orb-layer b" />
    </div>
  );
}
