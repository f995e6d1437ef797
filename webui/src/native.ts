// The page's side of the bridge. Inside the application a user script provides
// `window.zelkNative`; the native side pushes by calling `window.zelkReceive`.

export type Message = { event: string; data: any };

declare global {
  interface Window {
    __ZELK_NATIVE__?: boolean;
    __ZELK_APPEARANCE__?: string;
    zelkNative?: { postMessage(message: object): void };
    zelkReceive?: (message: Message) => void;
  }
}

export function send(cmd: string, args: Record<string, unknown> = {}): void {
  window.zelkNative?.postMessage({ ...args, cmd });
}

export function listen(handler: (message: Message) => void): void {
  window.zelkReceive = (message: Message) => {
    if (message && typeof message.event === 'string') handler(message);
  };
}
