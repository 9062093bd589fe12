// Tab requests from the core ("switch-tab"), followed from before the window is first shown:
// the settings view loads later, and a request made in between must still switch it.

import { listen } from '../shell/bridge';

type TabRequestHandler = (tab: unknown) => void;

let waiting: { tab: unknown } | null = null;
let handler: TabRequestHandler | null = null;

function receive(tab: unknown): void {
  if (handler) handler(tab);
  else waiting = { tab };
}

/** Subscribes once; a failure is logged and leaves the window on the tab it opened with. */
export async function followTabRequests(): Promise<void> {
  try {
    await listen<unknown>('switch-tab', ({ payload }) => receive(payload));
  } catch (error) {
    console.error('Failed to listen to switch-tab:', error);
  }
}

/** Hands every request, the latest one made before this call first, to `take`. */
export function takeTabRequests(take: TabRequestHandler): () => void {
  handler = take;
  const earlier = waiting;
  waiting = null;
  if (earlier) take(earlier.tab);
  return () => {
    if (handler === take) handler = null;
  };
}
