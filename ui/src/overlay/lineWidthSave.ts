// Width changes reach the configuration through one save 250 ms after the last change.
import { command } from '../shell/commands';
import { lineWidthsToConfig, type LineWidths } from '../shared/toolModel';
import { settingsWrites } from './generalWrite';

export const LINE_WIDTH_SAVE_DELAY_MS = 250;

export interface SaveTimers {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export class LineWidthSave {
  private timer: unknown = null;

  constructor(
    private readonly widths: () => LineWidths,
    private readonly timers: SaveTimers,
  ) {}

  schedule(): void {
    if (this.timer !== null) this.timers.clearTimeout(this.timer);
    this.timer = this.timers.setTimeout(() => {
      this.timer = null;
      this.send();
    }, LINE_WIDTH_SAVE_DELAY_MS);
  }

  /** Sends a waiting save at once. */
  flush(): void {
    if (this.timer === null) return;
    this.timers.clearTimeout(this.timer);
    this.timer = null;
    this.send();
  }

  private send(): void {
    const lineWidths = lineWidthsToConfig(this.widths());
    settingsWrites
      .queue(() => command('save_line_widths', { lineWidths }))
      .catch((error: unknown) => console.error('Failed to save line widths:', error));
  }
}
