// Lets the type check accept the `test` block of vite.config.ts.
/// <reference types="vitest/config" />
