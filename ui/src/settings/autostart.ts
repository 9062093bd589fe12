// Start at login as the settings window sees it: the desktop's registration, asked for
// and changed through the shell, wins over the stored setting.

import {
  AUTOSTART_DISABLE,
  AUTOSTART_ENABLE,
  AUTOSTART_IS_ENABLED,
  command,
} from '../shell/commands';
import { hasAutostartSupport, isPortableBuild } from '../shell/diagnostics';
import type { GeneralSaver } from '../shell/generalSaver';
import { generalSaver } from './generalSave';

export interface AutostartIo {
  isEnabled(): Promise<boolean>;
  setEnabled(on: boolean): Promise<unknown>;
  /** True only when the copy is known not to be portable and the desktop can do it. */
  available(): Promise<boolean>;
}

export const shellAutostart: AutostartIo = {
  isEnabled: async () => (await command(AUTOSTART_IS_ENABLED)) === true,
  setEnabled: (on) => command(on ? AUTOSTART_ENABLE : AUTOSTART_DISABLE),
  available: async () => (await isPortableBuild()) === false && (await hasAutostartSupport()),
};

/**
 * At mount: shows the registration and stores it when the setting says otherwise.
 * Resolves with the state to show.
 */
export async function reconcileAutostartWithOs(
  configured: boolean,
  io: AutostartIo = shellAutostart,
  saver: GeneralSaver = generalSaver,
): Promise<boolean> {
  try {
    if (!(await io.available())) return configured;
    const registered = await io.isEnabled();
    if (registered !== configured) {
      await saver.update((general) => {
        general.autoStart = registered;
      });
    }
    return registered;
  } catch (error) {
    console.error('Failed to reconcile autostart with OS:', error);
    return configured;
  }
}

/** Registers or removes the program, then stores the setting; rejects on any failure. */
export async function setAutostart(
  wanted: boolean,
  io: AutostartIo = shellAutostart,
  saver: GeneralSaver = generalSaver,
): Promise<void> {
  await io.setEnabled(wanted);
  await saver.update((general) => {
    general.autoStart = wanted;
  });
}
