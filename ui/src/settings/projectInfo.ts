// Facts about the project that its pages show or link to.

export const REPOSITORY_URL = 'https://github.com/quillora/quillora';
export const REPOSITORY_SHORT = 'quillora/quillora';
export const ISSUES_URL = `${REPOSITORY_URL}/issues`;
export const LATEST_RELEASE_URL = `${REPOSITORY_URL}/releases/latest`;
export const LICENSE_NAME = 'MIT';
export const CONTACT_EMAIL = 'sponsor@quillora.app';
export const CREDIT_TEXT = '© 2026 Quillora contributors';
/** The version built into the pages. */
export const PAGE_VERSION = '2.52.1';

// The supporters list and its avatars in the repository, on the raw-file host.
export const CREDITS_LIST_URL =
  'https://raw.githubusercontent.com/quillora/quillora/main/community/sponsors.json';
export const AVATAR_BASE_URL =
  'https://raw.githubusercontent.com/quillora/quillora/main/community/avatars/';
