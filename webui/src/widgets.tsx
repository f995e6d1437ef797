import type { ComponentChildren } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import { t } from './i18n';
import { Icon } from './icons';

export function Toggle({ checked, onChange, label, id, disabled }: { checked: boolean; onChange: (v: boolean) => void; label: string; id?: string; disabled?: boolean }) {
  return (
    <button type="button" role="switch" id={id} class="toggle" aria-checked={checked} aria-label={label}
      disabled={disabled} onClick={() => onChange(!checked)}>
      <span class="knob" />
    </button>
  );
}

export function Row({ title, hint, children, htmlFor }: { title: string; hint?: string; children?: ComponentChildren; htmlFor?: string }) {
  return (
    <div class="row">
      <div class="row-text">
        <label class="row-title" for={htmlFor}>{title}</label>
        {hint && <div class="row-hint">{hint}</div>}
      </div>
      <div class="row-control">{children}</div>
    </div>
  );
}

export function Section({ title, children, id }: { title: string; children: ComponentChildren; id?: string }) {
  return (
    <section class="card section" aria-labelledby={id ? `${id}-title` : undefined} data-section={id}>
      <h2 class="section-title" id={id ? `${id}-title` : undefined}>{title}</h2>
      {children}
    </section>
  );
}

export function Progress({ value, label }: { value: number; label?: string }) {
  const pct = Math.round(Math.max(0, Math.min(1, value)) * 100);
  return (
    <div class="progress" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={pct} aria-label={label}>
      <div class="progress-bar" style={{ width: `${pct}%` }} />
    </div>
  );
}

// A button that says "Copied" for a moment after its action.
export function CopyButton({ onCopy, label, icon = 'copy', done }: { onCopy: () => void; label?: string; icon?: string; done?: string }) {
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), 1400);
    return () => clearTimeout(timer);
  }, [copied]);
  return (
    <button type="button" class={`btn ghost small${copied ? ' ok' : ''}`} onClick={() => { onCopy(); setCopied(true); }}>
      <Icon name={copied ? 'check' : icon} size={16} />
      <span aria-live="polite">{copied ? (done ?? t('copied')) : (label ?? t('copy'))}</span>
    </button>
  );
}

export function Empty({ children }: { children: ComponentChildren }) {
  return <div class="empty">{children}</div>;
}
