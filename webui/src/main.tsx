import { render } from 'preact';
import './style.css';
import { App } from './app';
import { listen, send } from './native';
import { receive } from './store';

listen(receive);
render(<App />, document.getElementById('app')!);
send('ready');
