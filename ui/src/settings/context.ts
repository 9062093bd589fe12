// What SettingsView hands to its tabs: the page state and the ways to change it.

import { inject, type InjectionKey } from 'vue';
import type { Shortcuts } from '../shell/commands';
import type { GeneralState } from './pageState';
import type { ShortcutEditor } from './shortcutEditor';

export interface SettingsPage {
  /** The general values the tabs show (reactive). */
  readonly general: GeneralState;
  /** The six bindings as the Shortcuts tab shows them (reactive). */
  readonly shortcuts: Shortcuts;
  /** The Shortcuts tab's recorder, whose key handler the view installs. */
  readonly shortcutEditor: ShortcutEditor;
  /** Takes one changed value into the page state, before or after it is saved. */
  setGeneral<K extends keyof GeneralState>(key: K, value: GeneralState[K]): void;
}

export const SETTINGS_PAGE: InjectionKey<SettingsPage> = Symbol('settings-page');

export function useSettingsPage(): SettingsPage {
  const page = inject(SETTINGS_PAGE);
  if (!page) throw new Error('a settings tab outside the settings view');
  return page;
}
