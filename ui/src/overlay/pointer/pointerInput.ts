// Pointer input on the overlay's live canvas: presses start strokes, drags, marquees or
// stamps; moves feed them or track hover; releases end them. At most one of stroke, drag
// and marquee runs at a time; a right-button erase counts as a stroke.
import { reactive } from 'vue';
import { nextToolAfterStroke } from '../../shared/generalSettings';
import { recordAction, recordDiagnostic } from '../../shell/diagnostics';
import type { Pt } from '../engine/geometry';
import { normalizePressure } from '../engine/model';
import { stampFontSizeForWidth, type FoundRecord } from '../engine/store';
import type { ToolId } from '../../shared/toolModel';
import { textBoxOpen } from '../pageState';
import { endMarquee, moveMarquee, pressSelect, type MarqueeState } from './selection';
import { releaseRightErase, type RightEraseState } from './rightButton';
import {
  CLICK_THRESHOLD_SQ,
  distSq,
  pointOf,
  type PointerEventLike,
  type PointerHost,
} from './types';

type ShapeTool = 'arrow' | 'rect' | 'ellipse' | 'line';

/** The shape a held modifier draws for one stroke, or null. */
export function modifierShape(e: {
  ctrlKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
}): ShapeTool | null {
  if (e.ctrlKey && e.shiftKey) return 'arrow';
  if (e.ctrlKey) return 'rect';
  if (e.shiftKey) return 'ellipse';
  if (e.altKey) return 'line';
  return null;
}

export function pressSample(e: PointerEventLike) {
  return {
    x: e.clientX,
    y: e.clientY,
    pressure: normalizePressure(e.pressure),
    pointerType: e.pointerType,
    timeStamp: e.timeStamp,
  };
}

/** A pen that has left the surface but is still in range: no button, no pressure. */
const penHovers = (e: PointerEventLike): boolean =>
  e.pointerType === 'pen' && e.buttons === 0 && !(e.pressure > 0);

/** Interaction flags the cursor rules read; positions stay outside reactivity. */
export interface PointerFlags {
  dragInProgress: boolean;
  reshaping: boolean;
  reshapeHandleId: string | null;
  reshapeCursor: string;
  marqueeActive: boolean;
  handleHover: boolean;
  handleHoverCursor: string;
  selectionMoveHover: boolean;
  annotationHovered: boolean;
  modifierDown: boolean;
}

export class PointerInput {
  readonly flags: PointerFlags = reactive({
    dragInProgress: false,
    reshaping: false,
    reshapeHandleId: null,
    reshapeCursor: 'default',
    marqueeActive: false,
    handleHover: false,
    handleHoverCursor: 'default',
    selectionMoveHover: false,
    annotationHovered: false,
    modifierDown: false,
  });
  pressSeq = 0;
  pressPoint: Pt | null = null;
  movedBeyondClick = false;
  lastClient: Pt = { x: 0, y: 0 };
  lastScreen: Pt = { x: 0, y: 0 };
  screenKnown = false;
  lastButtons = 0;
  capturedPointerId: number | null = null;
  dragStart: Pt = { x: 0, y: 0 };
  marquee: MarqueeState = {
    additive: false,
    lasso: false,
    points: [],
    start: { x: 0, y: 0 },
    selectionBefore: [],
    lassoFrame: null,
  };
  hoveredHit: FoundRecord | null = null;
  toolBeforeModifier: ToolId | null = null;
  rightErase: RightEraseState = { active: false, toolBefore: null };
  rightErasePointerId: number | null = null;
  doubleRightClick = { lastAt: 0, lastX: 0, lastY: 0 };
  rightClickMutedUntil = 0;
  rawUpdatesOn = false;
  /** Samples that arrived while a press waited for the layout; they open its stroke. */
  private pending: { seq: number; samples: PointerEventLike[] } | null = null;
  private hoverFrame: unknown = null;
  private lastCanvasMove: PointerEventLike | null = null;

  constructor(readonly host: PointerHost) {}

  get strokeInProgress(): boolean {
    return this.host.store.isDrawing.value;
  }

  /** A stroke, drag, marquee or pointer capture is under way. */
  get interactionInProgress(): boolean {
    return (
      this.strokeInProgress ||
      this.flags.dragInProgress ||
      this.flags.marqueeActive ||
      this.capturedPointerId !== null
    );
  }

  closePopup(): void {
    this.host.parts.closeToolbarPopup?.();
  }

  setPointerHeld(held: boolean): void {
    if (held) this.host.parts.notePointerDown?.();
    this.host.page.pointerHeld = held;
  }

  clearPressState(): void {
    this.pressPoint = null;
    this.movedBeyondClick = false;
    this.pending = null;
  }

  capture(pointerId: number): void {
    this.capturedPointerId = pointerId;
    this.host.capturePointer(pointerId);
  }

  releaseCapture(): void {
    const id = this.capturedPointerId;
    this.capturedPointerId = null;
    if (id !== null) this.host.releasePointer(id);
  }

  private drawModeAllows(): boolean {
    const { page } = this.host;
    return page.active && !page.penetrationMode;
  }

  private willDragHovered(e: PointerEventLike): boolean {
    const { page, store } = this.host;
    const tool = store.currentTool.value;
    if (tool === 'eraser' || tool === 'select' || !this.hoveredHit || !store.beginDrag)
      return false;
    return page.dragMode === 'hover' || (page.dragMode === 'modifier' && e.ctrlKey);
  }

  async onPointerDown(e: PointerEventLike): Promise<void> {
    const { host } = this;
    const { page, store, parts } = host;
    this.lastButtons = e.buttons;
    if (parts.zoomStarting?.()) return;
    if (e.button === 2) return this.onRightPress(e);
    if (e.button !== 0 || !this.drawModeAllows()) return;

    const seq = ++this.pressSeq;
    const p = pointOf(e);
    this.pressPoint = p;
    this.movedBeyondClick = false;
    this.setPointerHeld(true);
    this.pending = { seq, samples: [] };
    if (!(await host.ensureReadyForPress(1))) {
      this.pending = null;
      return;
    }
    const early = this.pending?.seq === seq ? this.pending.samples : [];
    this.pending = null;
    this.lastClient = p;

    if (textBoxOpen(page)) {
      this.closePopup();
      host.commitTextBox();
      return;
    }
    const tool = store.currentTool.value;
    const dragsHovered = this.willDragHovered(e);
    if (tool === 'select' || dragsHovered || (tool !== 'text' && tool !== 'stamp')) {
      this.capture(e.pointerId);
    }
    // The stroke never waits for this reply: moves made meanwhile must reach the stroke.
    host.raiseToolbar().catch((error: unknown) => {
      console.error('Failed to raise toolbar above overlay:', error);
    });

    if (tool === 'select') return pressSelect(this, e, p);
    if (dragsHovered && this.hoveredHit) {
      this.closePopup();
      this.flags.dragInProgress = true;
      this.dragStart = p;
      store.beginDrag?.(this.hoveredHit.action);
      return;
    }
    if (tool === 'text') return;
    if (tool === 'stamp') {
      this.closePopup();
      this.placeStamp(p);
      return;
    }
    this.closePopup();
    const shape = modifierShape(e);
    if (shape !== null && shape !== tool) {
      this.toolBeforeModifier = tool;
      store.currentTool.value = shape;
    }
    if (this.pressSeq === seq) {
      this.capture(e.pointerId);
      if (e.pointerType === 'pen') this.startRawUpdates();
    }
    store.startDraw(pressSample(e));
    if (early.length > 0) this.feedSamples(early, e.altKey);
    if (this.pressSeq !== seq) this.finishStroke(e, false);
  }

  placeStamp(p: Pt): void {
    const { store } = this.host;
    const label = store.takeNextStampLabel();
    store.addStampAction(
      label,
      p.x,
      p.y,
      stampFontSizeForWidth(store.lineWidth.value),
      store.currentColor.value,
    );
    recordAction('stamp placed', { kind: store.currentStampKind(), label });
  }

  private async onRightPress(e: PointerEventLike): Promise<void> {
    const { host } = this;
    const { page, store } = host;
    const allowed = () => !this.rightErase.active && this.drawModeAllows() && !textBoxOpen(page);
    if (!allowed()) return;
    this.pending = { seq: this.pressSeq, samples: [] };
    if (!(await host.ensureReadyForPress(2)) || !allowed()) {
      this.pending = null;
      return;
    }
    const early = this.pending?.samples ?? [];
    this.pending = null;
    this.cancelSelectionInteraction();
    const toolBefore = store.currentTool.value;
    this.rightErase = { active: true, toolBefore };
    this.rightErasePointerId = e.pointerId;
    const p = pointOf(e);
    this.pressPoint = p;
    this.lastClient = p;
    this.setPointerHeld(true);
    this.closePopup();
    store.currentTool.value = 'eraser';
    this.capture(e.pointerId);
    store.startDraw(pressSample(e));
    if (early.length > 0) this.feedSamples(early, e.altKey);
    recordAction('rmb erase start', { toolBefore });
  }

  onPointerMove(e: PointerEventLike): void {
    const { host } = this;
    const { page, store } = host;
    this.lastCanvasMove = e;
    this.lastButtons = e.buttons;
    const p = pointOf(e);
    this.lastClient = p;
    if (this.pressPoint && distSq(p, this.pressPoint) > CLICK_THRESHOLD_SQ) {
      this.movedBeyondClick = true;
    }
    this.lastScreen = { x: e.screenX, y: e.screenY };
    this.screenKnown = true;
    this.flags.modifierDown = e.ctrlKey;
    if (!page.pointerOverToolbar) host.moveCursor(p.x, p.y);

    if (this.flags.dragInProgress) {
      if (this.flags.reshaping) store.updateReshape?.(p, e.shiftKey, e.altKey);
      else store.updateDragOffset?.(p.x - this.dragStart.x, p.y - this.dragStart.y);
      return;
    }
    if (this.flags.marqueeActive) {
      moveMarquee(this, p);
      return;
    }
    if (this.pending) {
      this.pending.samples.push(...this.samplesOf(e));
      return;
    }
    if (!this.strokeInProgress) {
      this.trackHover(p);
      return;
    }
    if (penHovers(e) && !this.rightErase.active) {
      this.finishStroke(e, false);
      return;
    }
    if (!this.rawUpdatesOn) this.feed(e);
  }

  private samplesOf(e: PointerEventLike): PointerEventLike[] {
    const coalesced = e.getCoalescedEvents?.();
    return coalesced && coalesced.length > 0 ? coalesced : [e];
  }

  private feedSamples(samples: PointerEventLike[], constrain: boolean): void {
    if (samples.length === 1) this.host.store.draw(samples[0] as PointerEventLike, constrain);
    else this.host.store.drawBatch(samples, constrain);
  }

  /** Hands one move to the stroke, with every sample the browser coalesced into it. */
  feed(e: PointerEventLike): void {
    const coalesced = e.getCoalescedEvents?.();
    if (coalesced && coalesced.length > 0) this.host.store.drawBatch(coalesced, e.altKey);
    else this.host.store.draw(e, e.altKey);
  }

  private hoverTracked(): boolean {
    const { page, store } = this.host;
    return (
      page.active &&
      !textBoxOpen(page) &&
      (page.dragMode !== 'off' || store.currentTool.value === 'select')
    );
  }

  clearHover(): void {
    this.hoveredHit = null;
    this.flags.annotationHovered = false;
    this.flags.handleHover = false;
    this.flags.selectionMoveHover = false;
  }

  private trackHover(p: Pt): void {
    const { page } = this.host;
    page.mousePos = p;
    if (!this.hoverTracked()) {
      this.clearHover();
      return;
    }
    if (this.hoverFrame !== null) return;
    this.hoverFrame = this.host.requestFrame(() => {
      this.hoverFrame = null;
      this.hoverTest();
    });
  }

  private hoverTest(): void {
    const { page, store } = this.host;
    if (!this.hoverTracked() || this.strokeInProgress) return;
    const p = page.mousePos;
    const fillCounts = store.currentTool.value === 'select' || page.dragMode === 'modifier';
    this.hoveredHit = store.findActionAt(p, 0, fillCounts);
    this.flags.annotationHovered = this.hoveredHit !== null;
    store.setSelectionHover?.(this.hoveredHit?.action ?? null);
    if (store.currentTool.value !== 'select') {
      this.flags.handleHover = false;
      this.flags.selectionMoveHover = false;
      return;
    }
    const selected = store.selectedActions.value;
    const handle =
      selected.length > 1
        ? (store.findGroupReshapeHandleAt?.(p) ?? null)
        : (store.findReshapeHandleAt?.(p) ?? null);
    this.flags.handleHover = handle !== null;
    this.flags.handleHoverCursor = handle?.cursor ?? 'default';
    this.flags.selectionMoveHover =
      handle === null &&
      (store.findSelectedActionAt?.(p) != null || store.isPointInsideSelectionGroup?.(p) === true);
  }

  onPointerUp(e: PointerEventLike): void {
    const { store } = this.host;
    this.lastButtons = e.buttons;
    if (this.rightErase.active && e.pointerId === this.rightErasePointerId) {
      releaseRightErase(this, e);
      return;
    }
    if (this.capturedPointerId !== null && e.pointerId !== this.capturedPointerId) return;
    if (e.button === 0 || e.type === 'pointercancel') this.pressSeq++;
    if (
      this.capturedPointerId === null &&
      !this.strokeInProgress &&
      !this.flags.dragInProgress &&
      !this.flags.marqueeActive
    ) {
      this.setPointerHeld(false);
      this.clearPressState();
      return;
    }
    this.releaseCapture();
    if (this.flags.dragInProgress) {
      if (this.flags.reshaping) store.endReshape?.();
      else store.endDrag?.();
      this.endDragState();
      this.stopRawUpdates();
      this.setPointerHeld(false);
      this.clearPressState();
      return;
    }
    if (this.flags.marqueeActive) {
      endMarquee(this, pointOf(e));
      this.stopRawUpdates();
      this.setPointerHeld(false);
      this.clearPressState();
      return;
    }
    this.finishStroke(e, true);
  }

  /** The window's pointer-up and cancel: only the captured pointer's count. */
  onWindowPointerUp(e: PointerEventLike): void {
    const ours =
      e.pointerId === this.capturedPointerId ||
      (this.rightErase.active && e.pointerId === this.rightErasePointerId);
    if (ours) this.onPointerUp(e);
  }

  onPointerLeave(e: PointerEventLike): void {
    if (this.strokeInProgress || this.flags.dragInProgress || this.flags.marqueeActive) return;
    this.clearHover();
    this.host.store.setSelectionHover?.(null);
    this.onPointerUp(e);
  }

  /** Pointer moves anywhere on the window while drawing or click-through. */
  onWindowPointerMove(e: PointerEventLike): void {
    const { host } = this;
    const { page } = host;
    page.hoveredPinLabel = null;
    const p = pointOf(e);
    this.lastClient = p;
    this.lastScreen = { x: e.screenX, y: e.screenY };
    this.screenKnown = true;
    page.mousePos = p;
    if (page.active) page.pointerOverToolbar = false;
    if (!page.penetrationMode) host.emitPointerScreenSoon();
    // A move over the canvas has already placed the cursor.
    if (page.active && !page.toolbarDragging && e !== this.lastCanvasMove)
      host.moveCursor(p.x, p.y);
  }

  finishStroke(e: PointerEventLike, isPointerUp: boolean): void {
    const { host } = this;
    const { store, page } = host;
    const wasDrawing = this.strokeInProgress;
    const pointCount = store.getActiveStrokePointCount();
    const stats = store.getStrokeSamplingStats();
    this.releaseCapture();
    if (
      isPointerUp &&
      store.currentTool.value === 'eraser' &&
      store.eraserMode.value === 'object'
    ) {
      this.feed(e);
    }
    store.endDraw();
    if (wasDrawing) {
      const rawDpr = host.devicePixelRatio();
      const effectiveDpr = host.effectiveDpr();
      recordDiagnostic('pointer', 'stroke end', {
        pointerType: e.pointerType,
        button: e.button,
        pressure: e.pressure,
        pointerId: e.pointerId,
        pointCount,
        minDistSq: stats.minDistSq,
        viewport: stats.viewport,
        rawDpr,
        effectiveDpr,
        dprCapped: rawDpr - effectiveDpr > 0.000001,
        canvas: host.canvasReport(),
        overlayLayoutReady: page.layoutReady,
      });
    }
    this.stopRawUpdates();
    if (wasDrawing) this.applyNextTool(true);
    else this.toolBeforeModifier = null;
    this.setPointerHeld(false);
    this.clearPressState();
  }

  private applyNextTool(allowAutoRevert: boolean): void {
    const { store, page } = this.host;
    const next = nextToolAfterStroke({
      autoRevertToPen: page.autoRevertToPen,
      toolBeforeModifier: this.toolBeforeModifier,
      currentTool: store.currentTool.value,
      allowAutoRevert,
    });
    if (next !== null) store.currentTool.value = next;
    this.toolBeforeModifier = null;
  }

  private readonly onRawUpdate = (e: PointerEventLike): void => {
    if (e.pointerId !== this.capturedPointerId || !this.strokeInProgress) return;
    if (penHovers(e) && !this.rightErase.active) this.finishStroke(e, false);
    else this.feed(e);
  };

  startRawUpdates(): void {
    if (this.rawUpdatesOn || !this.host.rawUpdates.supported) return;
    this.host.rawUpdates.add(this.onRawUpdate);
    this.rawUpdatesOn = true;
  }

  stopRawUpdates(): void {
    if (!this.rawUpdatesOn) return;
    this.host.rawUpdates.remove(this.onRawUpdate);
    this.rawUpdatesOn = false;
  }

  endDragState(): void {
    this.flags.dragInProgress = false;
    this.flags.reshaping = false;
    this.flags.reshapeHandleId = null;
    this.flags.reshapeCursor = 'default';
  }

  private dropMarquee(): void {
    const { store } = this.host;
    this.flags.marqueeActive = false;
    if (this.marquee.lassoFrame !== null) this.host.cancelFrame(this.marquee.lassoFrame);
    this.marquee.lassoFrame = null;
    this.marquee.points = [];
    store.setMarqueeRect?.(null);
    store.setLassoPath?.(null);
    store.setLassoHits?.([]);
  }

  /** Cancels a move, reshape or marquee; reports whether there was one. */
  cancelSelectionInteraction(): boolean {
    let cancelled = false;
    if (this.flags.dragInProgress) {
      this.host.store.cancelDrag?.();
      this.endDragState();
      cancelled = true;
    }
    if (this.flags.marqueeActive) {
      this.dropMarquee();
      cancelled = true;
    }
    return cancelled;
  }

  /** Forgets the right-button erase and gives back the tool it replaced. */
  dropRightErase(): void {
    if (!this.rightErase.active) return;
    const before = this.rightErase.toolBefore;
    this.rightErase = { active: false, toolBefore: null };
    this.rightErasePointerId = null;
    if (before !== null) this.host.store.currentTool.value = before;
  }

  private endInteractions(abort: boolean): void {
    const { store } = this.host;
    if (this.hoverFrame !== null) this.host.cancelFrame(this.hoverFrame);
    this.hoverFrame = null;
    this.dropRightErase();
    this.releaseCapture();
    if (this.flags.dragInProgress) {
      if (this.flags.reshaping) {
        if (abort) store.cancelDrag?.();
        else store.endReshape?.();
      } else {
        store.endDrag?.();
      }
      this.endDragState();
    } else if (this.flags.marqueeActive) {
      this.dropMarquee();
    } else if (this.strokeInProgress) {
      store.endDraw();
      this.applyNextTool(!abort);
    } else if (abort) {
      this.applyNextTool(false);
    }
    this.stopRawUpdates();
    this.clearHover();
    this.flags.modifierDown = false;
    this.setPointerHeld(false);
    this.clearPressState();
  }

  /** Ends what is in progress and keeps its result. */
  finishInteractions(): void {
    this.endInteractions(false);
  }

  /** Stops what is in progress: a reshape is reverted, no automatic return to the pen. */
  abortInteractions(): void {
    this.endInteractions(true);
  }

  async seedPointerPosition(): Promise<void> {
    const { host } = this;
    const before = this.lastClient;
    let position;
    try {
      position = await host.fetchPointerPosition();
    } catch (error) {
      console.error('Failed to seed pointer position:', error);
      return;
    }
    // A pointer event that came while the core answered is newer than the answer.
    if (!position || this.lastClient !== before) return;
    const ratio = host.cssToLogical();
    const p = { x: position.x / ratio, y: position.y / ratio };
    this.lastClient = p;
    host.page.mousePos = p;
    this.lastScreen = { x: position.screenX, y: position.screenY };
    this.screenKnown = true;
  }

  dispose(): void {
    if (this.hoverFrame !== null) this.host.cancelFrame(this.hoverFrame);
    this.hoverFrame = null;
    if (this.marquee.lassoFrame !== null) this.host.cancelFrame(this.marquee.lassoFrame);
    this.marquee.lassoFrame = null;
    this.rightErase = { active: false, toolBefore: null };
    this.rightErasePointerId = null;
    this.stopRawUpdates();
  }
}
