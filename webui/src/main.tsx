import { render } from 'preact';
import './style.css';
import { App } from './app';
import { listen, send } from './native';
import { receive } from './store';

// The orbs move only in a window the user can see and is using (style.css).
const inactive = (on: boolean) => document.documentElement.classList.toggle('window-inactive', on);
window.addEventListener('blur', () => inactive(true));
window.addEventListener('focus', () => inactive(document.hidden));
document.addEventListener('visibilitychange', () => inactive(document.hidden || !document.hasFocus()));
inactive(document.hidden);

listen(receive);
render(<App />, document.getElementById('app')!);
send('ready');
