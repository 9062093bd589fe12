// The Shortcuts tab's state: which row records, a recorded binding waiting for the
// user's decision, the issues of the last save and the message line.

import { reactive } from 'vue';
import {
  command,
  type AppConfig,
  type SaveShortcutsResult,
  type ShortcutIssue,
  type Shortcuts,
} from '../shell/commands';
import { shortcutsFromConfig } from './pageState';
import {
  defaultShortcuts,
  findShortcutConflicts,
  recordStep,
  type RecorderKey,
  type ShortcutAction,
  type ShortcutConflict,
} from './shortcuts';

export const MESSAGE_CLEAR_MS = 4000;

export interface PendingBinding {
  action: ShortcutAction;
  keys: string;
  conflicts: ShortcutConflict[];
}

export interface EditorMessage {
  type: 'success' | 'error';
  key: string;
  /** Actions whose labels fill the message's placeholder. */
  actions: ShortcutAction[];
}

export interface ShortcutEditorState {
  recording: ShortcutAction | null;
  progress: string;
  pending: PendingBinding | null;
  issues: Partial<Record<ShortcutAction, ShortcutConflict[]>>;
  message: EditorMessage | null;
}

export interface ShortcutIo {
  saveShortcuts(shortcuts: Shortcuts): Promise<SaveShortcutsResult>;
  getConfig(): Promise<Partial<AppConfig> | null>;
  setTimeout(fn: () => void, ms: number): unknown;
}

const shellIo: ShortcutIo = {
  saveShortcuts: (shortcuts) => command('save_shortcuts', { shortcuts }),
  getConfig: () => command('get_config'),
  setTimeout: (fn, ms) => setTimeout(fn, ms),
};

export type ShortcutEditor = ReturnType<typeof createShortcutEditor>;

function isAction(shortcuts: Shortcuts, value: unknown): value is ShortcutAction {
  return typeof value === 'string' && Object.hasOwn(shortcuts, value);
}

export function createShortcutEditor(
  shortcuts: Shortcuts,
  mac: () => boolean,
  io: ShortcutIo = shellIo,
) {
  const state = reactive<ShortcutEditorState>({
    recording: null,
    progress: '',
    pending: null,
    issues: {},
    message: null,
  });

  function showMessage(message: EditorMessage): void {
    state.message = message;
  }

  // The reply's issues by action; a duplicate names the other action it clashes with.
  function takeIssues(issues: readonly ShortcutIssue[]): ShortcutAction[] {
    state.issues = {};
    const actions: ShortcutAction[] = [];
    for (const issue of issues) {
      if (!isAction(shortcuts, issue.action)) continue;
      const conflict: ShortcutConflict = { kind: issue.kind, keys: issue.keys };
      if (issue.kind === 'duplicate' && isAction(shortcuts, issue.conflictsWith)) {
        conflict.action = issue.conflictsWith;
      }
      (state.issues[issue.action] ??= []).push(conflict);
      if (!actions.includes(issue.action)) actions.push(issue.action);
    }
    return actions;
  }

  async function send(
    bindings: Shortcuts,
    onSaved: (actions: ShortcutAction[]) => void,
    onBlocked: (actions: ShortcutAction[]) => Promise<void>,
  ): Promise<void> {
    state.message = null;
    try {
      const reply = await io.saveShortcuts({ ...bindings });
      const actions = takeIssues(reply.issues ?? []);
      if (reply.ok) {
        onSaved(actions);
      } else {
        await onBlocked(actions);
        showMessage({ type: 'error', key: 'settings.shortcutsBlocked', actions });
      }
    } catch (error) {
      console.error('Failed to save shortcuts:', error);
      showMessage({ type: 'error', key: 'settings.saveFailed', actions: [] });
    } finally {
      io.setTimeout(() => {
        state.message = null;
      }, MESSAGE_CLEAR_MS);
    }
  }

  function save(): Promise<void> {
    return send(
      shortcuts,
      (actions) =>
        showMessage(
          actions.length > 0
            ? { type: 'success', key: 'settings.shortcutsSavedPartial', actions }
            : { type: 'success', key: 'settings.shortcutsSaved', actions },
        ),
      async (actions) => {
        // The rows with an issue show what is really stored again.
        const stored = shortcutsFromConfig((await io.getConfig())?.shortcuts);
        for (const action of actions) shortcuts[action] = stored[action];
      },
    );
  }

  function apply(action: ShortcutAction, keys: string): Promise<void> {
    shortcuts[action] = keys;
    state.pending = null;
    delete state.issues[action];
    return save();
  }

  function startRecording(action: ShortcutAction): void {
    state.recording = action;
    state.progress = '';
    state.pending = null;
    state.message = null;
    delete state.issues[action];
  }

  function stopRecording(): void {
    state.recording = null;
    state.pending = null;
  }

  function useAnyway(): Promise<void> {
    const pending = state.pending;
    if (!pending) return Promise.resolve();
    return apply(pending.action, pending.keys);
  }

  function dropPending(): void {
    state.pending = null;
  }

  function restoreDefaults(): Promise<void> {
    stopRecording();
    const defaults = defaultShortcuts(mac());
    return send(
      defaults,
      (actions) => {
        Object.assign(shortcuts, defaults);
        showMessage(
          actions.length > 0
            ? { type: 'success', key: 'settings.shortcutsSavedPartial', actions }
            : { type: 'success', key: 'settings.restoredDefaults', actions },
        );
      },
      async () => undefined,
    );
  }

  /** The window's key handler (capture phase); keys pass untouched unless a row records. */
  function onKeyDown(event: KeyboardEvent | (RecorderKey & Partial<KeyboardEvent>)): void {
    const action = state.recording;
    if (action === null) return;
    event.preventDefault?.();
    event.stopPropagation?.();
    const step = recordStep(event, mac());
    switch (step.kind) {
      case 'cancel':
        state.recording = null;
        return;
      case 'clear':
        state.recording = null;
        void apply(action, '');
        return;
      case 'progress':
        state.progress = step.text;
        return;
      case 'ignore':
        return;
      case 'combo': {
        state.recording = null;
        const conflicts = findShortcutConflicts(step.keys, action, shortcuts, mac());
        if (conflicts.length > 0) state.pending = { action, keys: step.keys, conflicts };
        else void apply(action, step.keys);
      }
    }
  }

  return {
    state,
    startRecording,
    stopRecording,
    useAnyway,
    dropPending,
    restoreDefaults,
    onKeyDown,
    save,
  };
}
