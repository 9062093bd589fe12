// The page's shared update state: the check, download and install through the shell's
// updater, and the version noted for the About tab across the restart.

import { reactive, readonly } from 'vue';
import { listen } from '../shell/bridge';
import {
  PROCESS_RESTART,
  UPDATER_CHECK,
  UPDATER_DOWNLOAD,
  UPDATER_INSTALL,
  UPDATER_PROGRESS_EVENT,
  command,
  type UpdaterProgress,
} from '../shell/commands';
import { canSelfUpdate, isPortableBuild } from '../shell/diagnostics';
import { valueToText } from '../shell/text';

export { canSelfUpdate, isPortableBuild };

export type UpdateStatus =
  'idle' | 'checking' | 'available' | 'up-to-date' | 'downloading' | 'installing' | 'error';

export interface UpdateState {
  status: UpdateStatus;
  newVersion: string;
  progress: number;
  errorMessage: string;
}

export const PENDING_UPDATE_VERSION_KEY = 'quillora:pending-update-version';
const UP_TO_DATE_RESET_MS = 3000;
const INSTALL_PAUSE_MS = 1500;

const state = reactive<UpdateState>({
  status: 'idle',
  newVersion: '',
  progress: 0,
  errorMessage: '',
});

// The update found by the last check; the native side keeps the matching manifest entry.
let pendingUpdate: { version: string } | null = null;

function busy(): boolean {
  return (
    state.status === 'checking' || state.status === 'downloading' || state.status === 'installing'
  );
}

function storage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

function storeItem(key: string, value: string): void {
  try {
    storage()?.setItem(key, value);
  } catch {
    // The notice after the restart is a courtesy.
  }
}

/** The version noted before an install, once, and only when it is the one now running. */
export function takePendingUpdateVersion(runningVersion: string): string | null {
  let stored: string | null = null;
  try {
    const store = storage();
    stored = store?.getItem(PENDING_UPDATE_VERSION_KEY) ?? null;
    if (stored !== null) store?.removeItem(PENDING_UPDATE_VERSION_KEY);
  } catch {
    return null;
  }
  return stored !== null && stored === runningVersion ? stored : null;
}

/**
 * Asks the updater for a newer release. A silent check (the one at settings start) leaves
 * no error behind: the user did not ask for it.
 */
export async function checkForUpdate(silent = false): Promise<void> {
  if (busy()) return;
  if (!(await canSelfUpdate())) return;
  if (busy()) return;
  state.status = 'checking';
  state.errorMessage = '';
  try {
    const update = await command(UPDATER_CHECK);
    if (update && typeof update.version === 'string') {
      pendingUpdate = { version: update.version };
      state.newVersion = update.version;
      state.status = 'available';
    } else {
      pendingUpdate = null;
      state.status = 'up-to-date';
      if (!silent) {
        setTimeout(() => {
          if (state.status === 'up-to-date') state.status = 'idle';
        }, UP_TO_DATE_RESET_MS);
      }
    }
  } catch (error) {
    if (silent) {
      state.status = 'idle';
    } else {
      state.status = 'error';
      state.errorMessage = valueToText(error);
    }
  }
}

/** Downloads, installs and restarts; the new executable takes over from here. */
export async function downloadAndInstall(): Promise<void> {
  const update = pendingUpdate;
  if (!update || state.status === 'downloading' || state.status === 'installing') return;
  if (!(await canSelfUpdate())) return;
  state.status = 'downloading';
  state.progress = 0;
  let total = 0;
  let received = 0;
  let unlisten: (() => void) | null = null;
  try {
    unlisten = await listen<UpdaterProgress>(UPDATER_PROGRESS_EVENT, ({ payload }) => {
      if (payload.event === 'Started') {
        total = payload.data.contentLength ?? 0;
      } else if (payload.event === 'Progress') {
        received += payload.data.chunkLength;
        if (total > 0) state.progress = Math.min(100, Math.round((received / total) * 100));
      }
    });
    await command(UPDATER_DOWNLOAD);
    unlisten();
    unlisten = null;
    state.progress = 100;
    state.status = 'installing';
    storeItem(PENDING_UPDATE_VERSION_KEY, update.version);
    await new Promise((resolve) => setTimeout(resolve, INSTALL_PAUSE_MS));
    await command(UPDATER_INSTALL);
    await command(PROCESS_RESTART);
  } catch (error) {
    unlisten?.();
    state.status = 'error';
    state.errorMessage = valueToText(error);
  }
}

export function useUpdater() {
  return { state: readonly(state), checkForUpdate, downloadAndInstall };
}
