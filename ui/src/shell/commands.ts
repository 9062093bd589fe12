// The core's commands by name, each with the type of its arguments and of its reply. Pages
// call them through `command`, `commandForBytes` and `commandWithBytes`, never by a bare name.

import { SHELL_OP_PREFIX, invoke, invokeForBytes, invokeWithBytes } from './bridge';

export type ThemePreference = 'dark' | 'light' | 'system';

export interface Shortcuts {
  toggleDrawing: string;
  clearDrawing: string;
  togglePenetration: string;
  screenshot: string;
  pinFromClipboard: string;
  zoom: string;
}

export interface LineWidthsConfig {
  stroke: number;
  highlighter: number;
  eraser: number;
  text: number;
}

export interface GeneralConfig {
  dragMode: 'off' | 'hover' | 'modifier' | null;
  enableDragging: boolean;
  dragRequiresModifier: boolean;
  locale?: string | null;
  preserveDrawings: boolean;
  whiteboardPreserveDrawings: boolean;
  angleSnapStep: number;
  toolbarVisibility: 'space' | 'always';
  defaultEntryMode: 'screen' | 'whiteboard';
  whiteboardBackground: 'white' | 'black';
  eraserMode: 'stroke' | 'object';
  laserMode: 'trail' | 'writing';
  penCursorStyle: 'pen' | 'dot';
  crosshairCursorStyle: 'crosshair' | 'dot';
  selectionMode: 'rect' | 'lasso';
  cursorScale: number;
  autoRevertToPen: boolean;
  reverseArrowDirection: boolean;
  guideLines: boolean;
  inkTaper: boolean;
  lineWidths: LineWidthsConfig;
  colorOrder?: string[];
  autoStart: boolean;
  theme: ThemePreference;
}

export interface ToolbarPositionConfig {
  left: number;
  top: number;
  coordSpace?: string | null;
}

export interface UiConfig {
  toolbarPosition?: ToolbarPositionConfig | null;
  toolbarWindowPosition?: ToolbarPositionConfig | null;
}

/** The configuration in its page form (the reply of `get_config`, "config-changed"). */
export interface AppConfig {
  configVersion: number;
  shortcuts: Shortcuts;
  general: GeneralConfig;
  ui: UiConfig;
}

export interface ShortcutIssue {
  action: keyof Shortcuts;
  kind: 'invalid' | 'duplicate' | 'unavailable';
  keys: string;
  conflictsWith?: string;
}

export interface SaveShortcutsResult {
  ok: boolean;
  issues: ShortcutIssue[];
}

/** Logical pixels of the overlay page; width and height may be negative. */
export interface SelectionRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** Logical pixels relative to the capture monitor's top-left corner. */
export interface CaptureRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface SampleRegionRequest {
  x: number;
  y: number;
  width: number;
  height: number;
  viewportWidth: number;
  viewportHeight: number;
  allowHide: boolean;
}

export interface PinImagePayload {
  label: string;
  path: string;
  width: number;
  height: number;
  background: string;
  pad: number;
}

export type DiagnosticLevel = 'info' | 'warn' | 'error';

export interface DiagnosticEvent {
  ts: number;
  level: DiagnosticLevel;
  category: string;
  message: string;
  detail?: unknown;
}

export interface DiagnosticsSummary {
  total: number;
  errors: number;
  warnings: number;
  sessions: number;
  actions: number;
  pointers: number;
  other: number;
  sinceLaunch: number;
}

export interface OverlayPointerPosition {
  x: number;
  y: number;
  screenX: number;
  screenY: number;
}

export interface MonitorLogicalBounds {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** What the shell's updater answers for a check: null when nothing newer is published. */
export interface UpdateInfo {
  version?: unknown;
}

/** Width and height (u32, little-endian), then width x height x 4 bytes of RGBA. */
export type RawFrame = ArrayBuffer;

type NoArgs = Record<string, never>;
type CallingWindow = NoArgs;

interface JsonCall<A, R> {
  args: A;
  reply: R;
}
interface FrameReply<A> {
  args: A;
  reply: RawFrame;
  frame: true;
}
interface BytesBody<R> {
  args: never;
  reply: R;
  body: true;
}

export const UPDATER_CHECK = `${SHELL_OP_PREFIX}updater.check` as const;
/** Downloads the found update beside the executable and verifies it there. */
export const UPDATER_DOWNLOAD = `${SHELL_OP_PREFIX}updater.download` as const;
/** Verifies the downloaded file again and puts it in place of the executable. */
export const UPDATER_INSTALL = `${SHELL_OP_PREFIX}updater.install` as const;
export const PROCESS_RESTART = `${SHELL_OP_PREFIX}process.restart` as const;
export const APP_VERSION = `${SHELL_OP_PREFIX}app.version` as const;
/** Progress of updater.download, sent to the window that asked for it. */
export const UPDATER_PROGRESS_EVENT = 'updater-download-progress';

export type UpdaterProgress =
  | { event: 'Started'; data: { contentLength: number | null } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };
export const AUTOSTART_ENABLE = `${SHELL_OP_PREFIX}autostart.enable` as const;
export const AUTOSTART_DISABLE = `${SHELL_OP_PREFIX}autostart.disable` as const;
export const AUTOSTART_IS_ENABLED = `${SHELL_OP_PREFIX}autostart.is_enabled` as const;

export interface CommandMap {
  open_url: JsonCall<{ url: string }, null>;
  pin_copy: JsonCall<CallingWindow, null>;
  /** False: the save dialog was cancelled. */
  pin_save: JsonCall<{ fileName?: string | null }, boolean>;
  pin_close: JsonCall<CallingWindow, null>;
  get_config: JsonCall<NoArgs, AppConfig>;
  save_locale: JsonCall<{ locale: string }, null>;
  is_portable: JsonCall<NoArgs, boolean>;
  copy_screen: JsonCall<NoArgs, null>;
  capture_pin: JsonCall<
    { generation: number; selection: SelectionRect; viewportWidth: number; viewportHeight: number },
    null
  >;
  toggle_zoom: JsonCall<NoArgs, null>;
  zoom_finish: JsonCall<{ restoreMode: string }, null>;
  save_general: JsonCall<{ general: GeneralConfig }, null>;
  exit_drawing: JsonCall<NoArgs, null>;
  capture_copy: JsonCall<
    { generation: number; selection: SelectionRect; viewportWidth: number; viewportHeight: number },
    null
  >;
  zoom_capture: FrameReply<NoArgs>;
  focus_overlay: JsonCall<NoArgs, null>;
  raise_toolbar: JsonCall<NoArgs, null>;
  get_pin_image: JsonCall<CallingWindow, PinImagePayload>;
  sample_region: FrameReply<{ request: SampleRegionRequest }>;
  save_shortcuts: JsonCall<{ shortcuts: Shortcuts }, SaveShortcutsResult>;
  capture_cancel: JsonCall<{ generation: number }, null>;
  pin_warm_ready: JsonCall<CallingWindow, null>;
  apply_app_theme: JsonCall<{ preference: ThemePreference }, null>;
  copy_whiteboard: JsonCall<{ dataUrl: string }, null>;
  show_pin_window: JsonCall<CallingWindow, null>;
  save_line_widths: JsonCall<{ lineWidths: LineWidthsConfig }, null>;
  /** A data URL. */
  get_pin_data_url: JsonCall<CallingWindow, string>;
  capture_is_active: JsonCall<NoArgs, boolean>;
  zoom_release_pins: JsonCall<NoArgs, null>;
  set_toolbar_popup: JsonCall<
    {
      visible: boolean;
      x?: number | null;
      y?: number | null;
      width?: number | null;
      height?: number | null;
    },
    null
  >;
  supports_autostart: JsonCall<NoArgs, boolean>;
  /** The saved file's path, or null when the dialog was cancelled. */
  export_diagnostics: JsonCall<{ description?: string | null }, string | null>;
  submit_capture_ink: JsonCall<
    {
      pngBase64?: string | null;
      rgbaBase64?: string | null;
      width?: number | null;
      height?: number | null;
      offsetX?: number | null;
      offsetY?: number | null;
      canvasWidth?: number | null;
      canvasHeight?: number | null;
    },
    null
  >;
  capture_hover_rect: JsonCall<{ x: number; y: number }, CaptureRect | null>;
  set_toolbar_visible: JsonCall<{ visible: boolean }, null>;
  set_whiteboard_mode: JsonCall<{ active: boolean }, null>;
  /** The preview file's path. */
  get_capture_preview: JsonCall<NoArgs, string | null>;
  show_capture_window: JsonCall<{ generation: number }, null>;
  hide_capture_window: JsonCall<{ generation: number }, null>;
  suppress_penetration: JsonCall<{ durationMs?: number | null }, null>;
  /** The bare RGBA bytes, with the size in the headers x-frame-width and x-frame-height. */
  submit_capture_frame: BytesBody<null>;
  save_toolbar_position: JsonCall<
    { position?: ToolbarPositionConfig | null; standalone: boolean },
    null
  >;
  exit_penetration_mode: JsonCall<NoArgs, null>;
  enter_penetration_mode: JsonCall<NoArgs, null>;
  reveal_settings_window: JsonCall<NoArgs, null>;
  get_capture_generation: JsonCall<NoArgs, number>;
  toggle_penetration_mode: JsonCall<NoArgs, null>;
  append_diagnostic_event: JsonCall<{ event: DiagnosticEvent }, null>;
  get_diagnostics_summary: JsonCall<NoArgs, DiagnosticsSummary>;
  reveal_diagnostics_file: JsonCall<{ path: string }, null>;
  open_github_issue_report: JsonCall<{ title: string; description?: string | null }, null>;
  get_capture_default_rect: JsonCall<NoArgs, CaptureRect | null>;
  get_capture_window_rects: JsonCall<NoArgs, CaptureRect[] | null>;
  /** A data URL. */
  capture_preview_data_url: JsonCall<{ path: string }, string>;
  get_overlay_pointer_position: JsonCall<NoArgs, OverlayPointerPosition | null>;
  capture_hover_rect_at_cursor: JsonCall<NoArgs, CaptureRect | null>;
  /** Always false. */
  is_pointer_over_toolbar_panel: JsonCall<NoArgs, boolean>;
  set_overlay_ignore_cursor_events: JsonCall<{ ignore: boolean }, null>;
  get_overlay_monitor_logical_bounds: JsonCall<NoArgs, MonitorLogicalBounds | null>;

  // Shell operations that pages call beside the bridge's own.
  [UPDATER_CHECK]: JsonCall<NoArgs, UpdateInfo | null>;
  [UPDATER_DOWNLOAD]: JsonCall<NoArgs, null>;
  [UPDATER_INSTALL]: JsonCall<NoArgs, null>;
  [PROCESS_RESTART]: JsonCall<NoArgs, null>;
  [APP_VERSION]: JsonCall<NoArgs, string>;
  [AUTOSTART_ENABLE]: JsonCall<NoArgs, null>;
  [AUTOSTART_DISABLE]: JsonCall<NoArgs, null>;
  [AUTOSTART_IS_ENABLED]: JsonCall<NoArgs, boolean>;
}

export type CommandName = keyof CommandMap;
export type CommandArgs<N extends CommandName> = CommandMap[N]['args'];
export type CommandReply<N extends CommandName> = CommandMap[N]['reply'];

type NamesWhere<P> = { [N in CommandName]: CommandMap[N] extends P ? N : never }[CommandName];
export type JsonCommandName = Exclude<CommandName, NamesWhere<{ frame: true } | { body: true }>>;
export type FrameCommandName = NamesWhere<{ frame: true }>;
export type BytesCommandName = NamesWhere<{ body: true }>;

// A command without arguments takes none; every other one takes its object.
type ArgsParameter<N extends CommandName> =
  NoArgs extends CommandArgs<N> ? [args?: CommandArgs<N>] : [args: CommandArgs<N>];

/** Calls a command with its arguments; resolves with its JSON reply. */
export function command<N extends JsonCommandName>(
  name: N,
  ...[args]: ArgsParameter<N>
): Promise<CommandReply<N>> {
  return invoke<CommandReply<N>>(name, args ?? {});
}

/** Calls a command whose reply is a raw frame. */
export function commandForBytes<N extends FrameCommandName>(
  name: N,
  ...[args]: ArgsParameter<N>
): Promise<RawFrame> {
  return invokeForBytes(name, args ?? {});
}

/** Calls a command whose request body is raw bytes. */
export function commandWithBytes<N extends BytesCommandName>(
  name: N,
  body: ArrayBuffer | Uint8Array<ArrayBuffer>,
  headers: Record<string, string>,
): Promise<CommandReply<N>> {
  return invokeWithBytes<CommandReply<N>>(name, body, headers);
}
