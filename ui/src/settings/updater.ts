// The page's shared update state and the update check through the shell's updater.

import { reactive, readonly } from 'vue';
import { UPDATER_CHECK, command } from '../shell/commands';
import { canSelfUpdate } from '../shell/diagnostics';
import { valueToText } from '../shell/text';

export type UpdateStatus =
  'idle' | 'checking' | 'available' | 'up-to-date' | 'downloading' | 'installing' | 'error';

export interface UpdateState {
  status: UpdateStatus;
  newVersion: string;
  progress: number;
  errorMessage: string;
}

const state = reactive<UpdateState>({
  status: 'idle',
  newVersion: '',
  progress: 0,
  errorMessage: '',
});

function busy(): boolean {
  return (
    state.status === 'checking' || state.status === 'downloading' || state.status === 'installing'
  );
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
      state.newVersion = update.version;
      state.status = 'available';
    } else {
      state.status = 'up-to-date';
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

export function useUpdater() {
  return { state: readonly(state), checkForUpdate };
}
