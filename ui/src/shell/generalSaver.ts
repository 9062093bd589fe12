// A page's writes of user settings. A change of one general key reads the whole block and
// sends it back; two quick changes would each read the block before the other had written
// it, and the later write would undo the first. So every write of one saver runs after the
// last; each page makes its own.

import { command, type AppConfig, type GeneralConfig } from './commands';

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
  /** Runs one write after every write this saver started before it. */
  queue<T>(write: () => Promise<T>): Promise<T>;
  /** Changes the block as `change` says and stores it; rejects with the failure. */
  update(change: (general: GeneralConfig) => void): Promise<void>;
  /** Sets one key of the block and stores it; rejects with the failure. */
  set<K extends keyof GeneralConfig>(key: K, value: GeneralConfig[K]): Promise<void>;
}

export function createGeneralSaver(io: GeneralIo = shellIo): GeneralSaver {
  let last: Promise<unknown> = Promise.resolve();
  const queue = <T>(write: () => Promise<T>): Promise<T> => {
    const run = last.then(write);
    last = run.catch(() => undefined);
    return run;
  };
  const update = (change: (general: GeneralConfig) => void): Promise<void> =>
    queue(async () => {
      const config = await io.getConfig();
      const general = config?.general;
      // A block made up here would reset every other setting to its default.
      if (typeof general !== 'object' || general === null) throw new Error(NO_GENERAL_BLOCK);
      const next = { ...general };
      change(next);
      await io.saveGeneral(next);
    });
  return {
    queue,
    update,
    set: (key, value) =>
      update((general) => {
        general[key] = value;
      }),
  };
}
