// The icon of each tool, apart from the tool model so that the drawing engine never loads icons.
import {
  ArrowUpRight,
  Circle,
  Crosshair,
  Eraser,
  Highlighter,
  Lasso,
  ListOrdered,
  Minus,
  MousePointer2,
  Pen,
  Square,
  Type,
} from 'lucide-vue-next';
import { markRaw, type Component } from 'vue';
import type { ToolId } from '../toolModel';

export const TOOL_ICONS: Readonly<Record<ToolId, Component>> = {
  select: markRaw(MousePointer2),
  pen: markRaw(Pen),
  highlighter: markRaw(Highlighter),
  arrow: markRaw(ArrowUpRight),
  rect: markRaw(Square),
  ellipse: markRaw(Circle),
  line: markRaw(Minus),
  eraser: markRaw(Eraser),
  laser: markRaw(Crosshair),
  text: markRaw(Type),
  stamp: markRaw(ListOrdered),
};

/** The select button shows this icon while the selection mode is "lasso". */
export const LASSO_ICON: Component = markRaw(Lasso);
