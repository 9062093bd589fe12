import { en } from './en';
import { zhCN } from './zh-CN';

// The order of the tables is the order of the language list.
export const messages = {
  'zh-CN': zhCN,
  en,
} as const;

export type Locale = keyof typeof messages;
