import { useState } from 'preact/hooks';
import { send } from '../native';
import { t } from '../i18n';
import { Icon } from '../icons';
import { dict } from '../store';
import { Empty } from '../widgets';

export function DictionaryPage() {
  const d = dict.value;
  const [term, setTerm] = useState('');
  const add = () => {
    const value = term.trim();
    if (!value) return;
    const terms = [...d.terms, value];
    dict.value = { ...d, terms };
    send('dictSet', { terms });
    setTerm('');
  };
  const remove = (x: string) => {
    const terms = d.terms.filter((y) => y !== x);
    dict.value = { ...d, terms };
    send('dictSet', { terms });
  };
  return (
    <div class="dictionary">
      <section class="card section" aria-labelledby="terms-title">
        <div class="card-head">
          <h2 id="terms-title" class="section-title">{t('terms')} <span class="count">{d.terms.length}</span></h2>
        </div>
        <p class="row-hint">{t('termsHint')}</p>
        <form class="add-term" onSubmit={(e) => { e.preventDefault(); add(); }}>
          <input type="text" value={term} maxLength={80} placeholder={t('addTerm')} aria-label={t('addTerm')}
            onInput={(e) => setTerm((e.target as HTMLInputElement).value)} />
          <button type="submit" class="btn primary small" disabled={!term.trim()}><Icon name="plus" size={16} /> {t('add')}</button>
        </form>
        {d.terms.length === 0 ? <Empty>{t('termsEmpty')}</Empty> : (
          <ul class="chips" aria-label={t('terms')}>
            {d.terms.map((x) => (
              <li class="term" key={x}>
                <span>{x}</span>
                <button type="button" class="chip-x" aria-label={`${t('remove')}: ${x}`} title={t('remove')} onClick={() => remove(x)}>
                  <Icon name="close" size={12} />
                </button>
              </li>
            ))}
          </ul>
        )}
      </section>
      <div class="two-col">
        <section class="card section" aria-labelledby="sugg-title">
          <h2 id="sugg-title" class="section-title">{t('suggestions')} <span class="count">{d.suggestions.length}</span></h2>
          <p class="row-hint">{t('suggestionsHint')}</p>
          {d.suggestions.length === 0 ? <Empty>{t('noSuggestions')}</Empty> : (
            <ul class="pairs">
              {d.suggestions.map((s) => (
                <li key={s.entry} class="pair" data-entry={s.entry}>
                  <span class="from">{s.from}</span><span class="arrow">→</span><span class="to">{s.to}</span>
                  <span class="spacer" />
                  <button type="button" class="btn primary small" onClick={() => send('dictAccept', { entry: s.entry })}>{t('accept')}</button>
                  <button type="button" class="btn ghost small" onClick={() => send('dictDismiss', { entry: s.entry })}>{t('dismiss')}</button>
                </li>
              ))}
            </ul>
          )}
        </section>
        <section class="card section" aria-labelledby="learned-title">
          <h2 id="learned-title" class="section-title">{t('learned')} <span class="count">{d.learned.length}</span></h2>
          {d.learned.length === 0 ? <Empty>{t('noLearned')}</Empty> : (
            <ul class="pairs">
              {d.learned.map((s) => (
                <li key={s.entry} class="pair" data-entry={s.entry}>
                  <span class="from">{s.from}</span><span class="arrow">→</span><span class="to">{s.to}</span>
                  <span class="spacer" />
                  <button type="button" class="btn ghost small" onClick={() => send('dictForget', { entry: s.entry })}>{t('forget')}</button>
                </li>
              ))}
            </ul>
          )}
        </section>
      </div>
    </div>
  );
}
