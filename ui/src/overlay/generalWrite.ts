// The overlay page's one queue of settings writes.
import { createGeneralSaver } from '../shell/generalSaver';

export const settingsWrites = createGeneralSaver();
