// The page's writes of user settings. A change of one general key reads the whole block and
// sends it back; two quick changes would each read the block before the other had written it,
// and the later write would undo the first. So every write of this page runs after the last.
import { command, type GeneralConfig } from '../shell/commands';

let queue: Promise<unknown> = Promise.resolve();

/** Runs one write after every write this page started before it. */
export function queueSettingsWrite<T>(write: () => Promise<T>): Promise<T> {
  const run = queue.then(write);
  queue = run.catch(() => undefined);
  return run;
}

/** Reads the configuration, sets one general key and sends the whole block back. */
export function writeGeneralKey<K extends keyof GeneralConfig>(
  key: K,
  value: GeneralConfig[K],
): Promise<void> {
  return queueSettingsWrite(async () => {
    const config = await command('get_config');
    const general = config?.general;
    if (!general || typeof general !== 'object') return;
    await command('save_general', { general: { ...general, [key]: value } });
  });
}
