import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createApp, nextTick } from 'vue';
import { core, deferred } from '../../../tests/fakeBridge';
import { locale } from '../../shell/i18n';
import DiagnosticsTab from './DiagnosticsTab.vue';

vi.mock('../../shell/bridge', () => import('../../../tests/fakeBridge'));

const summary = (sinceLaunch: number) => ({
  total: sinceLaunch,
  errors: 0,
  warnings: 0,
  sessions: 0,
  actions: sinceLaunch,
  pointers: 0,
  other: 0,
  sinceLaunch,
});

describe('the Diagnostics tab', () => {
  let host: HTMLElement;
  let unmount: () => void;

  beforeEach(() => {
    core.reset();
    locale.locale = 'en';
    vi.useFakeTimers();
    host = document.createElement('div');
    document.body.append(host);
    const app = createApp(DiagnosticsTab);
    app.mount(host);
    unmount = () => {
      app.unmount();
      host.remove();
    };
  });

  afterEach(() => {
    unmount();
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  const button = (action: string) =>
    host.querySelector<HTMLButtonElement>(`[data-action="${action}"]`);
  // A line on its way out (fading) no longer counts as shown.
  const status = () => host.querySelector('.status:not(.status-fade-leave-active)');
  const textarea = () => host.querySelector('textarea')!;

  async function settle() {
    for (let i = 0; i < 5; i += 1) await Promise.resolve();
    await nextTick();
  }

  async function type(text: string) {
    textarea().value = text;
    textarea().dispatchEvent(new Event('input'));
    await nextTick();
  }

  it('exports with the trimmed description, then offers to reveal the latest file', async () => {
    core.handle('get_diagnostics_summary', () => summary(3));
    let next = 1;
    core.handle('export_diagnostics', () => `/tmp/out-${next++}.json`);
    core.handle('reveal_diagnostics_file', () => null);
    expect(button('reveal')).toBeNull();

    await type('  pen lags  ');
    button('export')!.click();
    await settle();
    expect(core.calls('export_diagnostics')).toEqual([{ description: 'pen lags' }]);
    expect(status()?.className).toContain('status-success');
    expect(status()?.textContent?.trim()).toBe('Saved to /tmp/out-1.json');

    await type('   ');
    button('export')!.click();
    await settle();
    expect(core.calls('export_diagnostics')[1]).toEqual({ description: null });
    button('reveal')!.click();
    await settle();
    expect(core.calls('reveal_diagnostics_file')).toEqual([{ path: '/tmp/out-2.json' }]);
  });

  it('warns about a run without new events, also when the dialog is cancelled', async () => {
    core.handle('get_diagnostics_summary', () => summary(0));
    const answers: (string | null)[] = [null, '/tmp/x.json'];
    core.handle('export_diagnostics', () => answers.shift() ?? null);
    button('export')!.click();
    await settle();
    expect(status()?.className).toContain('status-warn');
    expect(status()?.textContent).toContain('No interaction events yet.');
    expect(button('reveal')).toBeNull();

    button('export')!.click();
    await settle();
    expect(status()?.className).toContain('status-warn');
    expect(status()?.textContent).toContain('Saved to /tmp/x.json. No new interaction events');
  });

  it('shows nothing for a cancel in a run with events, and still exports without a summary', async () => {
    core.handle('get_diagnostics_summary', () => summary(2));
    core.handle('export_diagnostics', () => null);
    button('export')!.click();
    await settle();
    expect(status()).toBeNull();

    core.handle('get_diagnostics_summary', () => {
      throw 'no summary';
    });
    core.handle('export_diagnostics', () => '/tmp/y.json');
    button('export')!.click();
    await settle();
    expect(status()?.className).toContain('status-success');
  });

  it('shows its own short message for each failure and logs the detail', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    core.handle('get_diagnostics_summary', () => summary(1));
    core.handle('export_diagnostics', () => {
      throw 'Permission denied';
    });
    button('export')!.click();
    await settle();
    expect(status()?.textContent?.trim()).toBe('Export failed, please try again');
    expect(errors).toHaveBeenCalledWith('Export diagnostics failed:', 'Permission denied');

    core.handle('open_github_issue_report', () => {
      throw 'no browser';
    });
    button('report')!.click();
    await settle();
    expect(status()?.className).toContain('status-error');
    expect(status()?.textContent?.trim()).toBe('Could not open GitHub, please try again');
    expect(errors).toHaveBeenCalledWith('Open GitHub issue failed:', 'no browser');
  });

  it('opens the report titled in the current language and locks both buttons meanwhile', async () => {
    locale.locale = 'zh-CN';
    await nextTick();
    const pending = deferred<null>();
    core.handle('open_github_issue_report', () => pending.promise);
    core.handle('export_diagnostics', () => '/tmp/z.json');
    button('report')!.click();
    await settle();
    expect(button('report')!.textContent?.trim()).toBe('正在打开...');
    expect(button('report')!.disabled).toBe(true);
    expect(button('export')!.disabled).toBe(true);
    button('export')!.click();
    await settle();
    expect(core.calls('export_diagnostics')).toEqual([]);

    pending.resolve(null);
    await settle();
    expect(core.calls('open_github_issue_report')).toEqual([
      { title: 'Bug 反馈', description: null },
    ]);
    expect(status()?.textContent).toContain('已打开 GitHub Issue 页面');
    expect(button('export')!.disabled).toBe(false);
  });

  it('keeps a status for five seconds from the latest message', async () => {
    core.handle('open_github_issue_report', () => null);
    button('report')!.click();
    await settle();
    await vi.advanceTimersByTimeAsync(4000);
    button('report')!.click();
    await settle();
    await vi.advanceTimersByTimeAsync(4000);
    expect(status()).not.toBeNull();
    await vi.advanceTimersByTimeAsync(1000);
    expect(status()).toBeNull();
  });

  it('counts the description against its 500-character limit', async () => {
    expect(textarea().maxLength).toBe(500);
    expect(host.querySelector('.counter')?.textContent).toBe('0/500');
    await type('x'.repeat(500));
    expect(host.querySelector('.counter')?.textContent).toBe('500/500');
  });
});
