// The settings window's tabs in sidebar order. A tab is its id (used in the URL, in
// "switch-tab" and as the message key settings.tabs.<id>), its icon and its component;
// every tab reaches the page state through useSettingsPage().

import { defineAsyncComponent, type Component } from 'vue';
import { Activity, CircleQuestionMark, Info, Keyboard, SlidersHorizontal } from 'lucide-vue-next';

export const SETTINGS_TAB_IDS = ['general', 'shortcuts', 'help', 'diagnostics', 'about'] as const;
export type SettingsTabId = (typeof SETTINGS_TAB_IDS)[number];

export interface SettingsTab {
  id: SettingsTabId;
  icon: Component;
  component: Component;
}

export const settingsTabs: readonly SettingsTab[] = [
  {
    id: 'general',
    icon: SlidersHorizontal,
    component: defineAsyncComponent(() => import('./GeneralTab.vue')),
  },
  {
    id: 'shortcuts',
    icon: Keyboard,
    component: defineAsyncComponent(() => import('./ShortcutsTab.vue')),
  },
  {
    id: 'help',
    icon: CircleQuestionMark,
    component: defineAsyncComponent(() => import('./HelpTab.vue')),
  },
  {
    id: 'diagnostics',
    icon: Activity,
    component: defineAsyncComponent(() => import('./diagnostics/DiagnosticsTab.vue')),
  },
  {
    id: 'about',
    icon: Info,
    component: defineAsyncComponent(() => import('./AboutTab.vue')),
  },
];

/** Shown under the tab list. */
export const sidebarFooter: Component | null = defineAsyncComponent(
  () => import('./SettingsSidebarFooter.vue'),
);

export function isSettingsTabId(value: unknown): value is SettingsTabId {
  return typeof value === 'string' && (SETTINGS_TAB_IDS as readonly string[]).includes(value);
}

/** The tab a window's URL fragment asks for ("#settings/about"), else General. */
export function tabFromHash(hash: string): SettingsTabId {
  const slash = hash.indexOf('/');
  if (slash < 0) return 'general';
  const rest = hash.slice(slash + 1);
  const end = rest.indexOf('/');
  const id = end < 0 ? rest : rest.slice(0, end);
  return isSettingsTabId(id) ? id : 'general';
}
