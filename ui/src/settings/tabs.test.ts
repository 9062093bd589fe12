import { describe, expect, it } from 'vitest';
import { isSettingsTabId, settingsTabs, tabFromHash } from './tabs';

describe('settings tabs', () => {
  it('list the five tabs in sidebar order', () => {
    expect(settingsTabs.map((tab) => tab.id)).toEqual([
      'general',
      'shortcuts',
      'help',
      'diagnostics',
      'about',
    ]);
  });

  it.each([
    ['#settings', 'general'],
    ['#settings/', 'general'],
    ['#settings/about', 'about'],
    ['#settings/help/extra', 'help'],
    ['#settings/nothing', 'general'],
    ['#settings/About', 'general'],
  ])('the fragment %s opens on %s', (hash, tab) => {
    expect(tabFromHash(hash)).toBe(tab);
  });

  it.each([['general'], ['about']])('%s is a tab id', (id) => {
    expect(isSettingsTabId(id)).toBe(true);
  });

  it.each([[''], ['Help'], [null], [3]])('%s is no tab id', (id) => {
    expect(isSettingsTabId(id)).toBe(false);
  });
});
