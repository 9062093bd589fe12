/** A message table: sections (objects) whose leaves are texts. */
export interface MessageTree {
  readonly [key: string]: string | MessageTree;
}

/** The key layout of a table with every text widened to string, so a second
 * language has to supply exactly the same keys. */
export type MessageShape<T> = {
  readonly [K in keyof T]: T[K] extends string ? string : MessageShape<T[K]>;
};

/** Values for the {name} placeholders of a text. */
export type MessageParams = Readonly<Record<string, string | number>>;
