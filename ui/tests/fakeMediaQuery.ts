// happy-dom has no colour-scheme preference to switch; this one can be flipped by a test.

export function installDarkQuery(initiallyDark: boolean) {
  const listeners = new Set<() => void>();
  const query = {
    matches: initiallyDark,
    media: '(prefers-color-scheme: dark)',
    addEventListener: (_: string, listener: () => void) => listeners.add(listener),
    removeEventListener: (_: string, listener: () => void) => listeners.delete(listener),
  };
  Object.defineProperty(window, 'matchMedia', {
    configurable: true,
    writable: true,
    value: (media: string) => (media === query.media ? query : { matches: false }),
  });
  return {
    setDark(dark: boolean) {
      query.matches = dark;
      for (const listener of [...listeners]) listener();
    },
    listenerCount: () => listeners.size,
  };
}
