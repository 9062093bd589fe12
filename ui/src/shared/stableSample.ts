// Deciding when a window's viewport has stopped changing: the same key several samples in a
// row, where a key left over from before the window was shown does not count at first.

export interface StableState {
  last: string;
  stable: number;
}

export interface StableOptions {
  neededStable: number;
  staleKey: string | null;
  sampleIndex: number;
  allowStaleAfterSamples: number;
}

export interface StableVerdict extends StableState {
  accepted: boolean;
}

export function acceptStableSample(
  sample: string,
  state: StableState,
  options: StableOptions,
): StableVerdict {
  const stale =
    options.staleKey !== null &&
    sample === options.staleKey &&
    options.sampleIndex < options.allowStaleAfterSamples;
  if (sample === '' || stale) return { last: sample, stable: 0, accepted: false };
  if (sample === state.last) {
    const stable = state.stable + 1;
    return { last: sample, stable, accepted: stable >= options.neededStable };
  }
  return { last: sample, stable: 0, accepted: false };
}
