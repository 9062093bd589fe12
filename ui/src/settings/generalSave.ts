// The settings window's writes to the configuration's general block.

import type { GeneralConfig } from '../shell/commands';
import { createGeneralSaver, type GeneralSaver } from '../shell/generalSaver';

/** The page's one writer. */
export const generalSaver = createGeneralSaver();

/** Saves one key; a failure is only written to the console, with the control's text. */
export async function saveGeneralKey<K extends keyof GeneralConfig>(
  key: K,
  value: GeneralConfig[K],
  failureText: string,
  saver: GeneralSaver = generalSaver,
): Promise<void> {
  try {
    await saver.set(key, value);
  } catch (error) {
    console.error(failureText, error);
  }
}
