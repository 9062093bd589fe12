// Writes to the configuration's general block, one read and one whole-block write each.
// The writes of this page run one after another: two quick changes would otherwise each
// read the block before the other had written it, and the later write would undo the first.

import { command, type AppConfig, type GeneralConfig } from '../shell/commands';

export interface GeneralIo {
  getConfig(): Promise<Partial<AppConfig> | null>;
  saveGeneral(general: GeneralConfig): Promise<unknown>;
}

const shellIo: GeneralIo = {
  getConfig: () => command('get_config'),
  saveGeneral: (general) => command('save_general', { general }),
};

export const NO_GENERAL_BLOCK = 'the configuration has no general block';

export interface GeneralSaver {
  /** Changes the block as `change` says and stores it; rejects with the failure. */
  update(change: (general: GeneralConfig) => void): Promise<void>;
}

export function createGeneralSaver(io: GeneralIo = shellIo): GeneralSaver {
  let queue: Promise<unknown> = Promise.resolve();
  return {
    update(change) {
      const run = queue.then(async () => {
        const config = await io.getConfig();
        const general = config?.general;
        // A block made up here would reset every other setting to its default.
        if (typeof general !== 'object' || general === null) throw new Error(NO_GENERAL_BLOCK);
        const next = { ...general };
        change(next);
        await io.saveGeneral(next);
      });
      queue = run.catch(() => undefined);
      return run;
    },
  };
}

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
    await saver.update((general) => {
      general[key] = value;
    });
  } catch (error) {
    console.error(failureText, error);
  }
}
