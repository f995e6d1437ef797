// The page's side of the bridge. Inside the application a user script provides
// `window.zelkNative`; the native side pushes by calling `window.zelkReceive`.
import type { Command, CommandName, Commands, Event } from './protocol';

declare global {
  interface Window {
    __ZELK_NATIVE__?: boolean;
    __ZELK_APPEARANCE__?: string;
    zelkNative?: { postMessage(message: Command): void };
    zelkReceive?: (message: Event) => void;
  }
}

// A command without arguments is sent by name alone.
type ArgsOf<K extends CommandName> = {} extends Commands[K] ? [args?: Commands[K]] : [args: Commands[K]];

export function send<K extends CommandName>(cmd: K, ...args: ArgsOf<K>): void {
  window.zelkNative?.postMessage({ ...(args[0] ?? {}), cmd } as Command);
}

export function listen(handler: (message: Event) => void): void {
  window.zelkReceive = (message: Event) => {
    if (message && typeof message.event === 'string') handler(message);
  };
}
