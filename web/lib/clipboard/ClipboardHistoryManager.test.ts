import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { FakeDesktop, installFakeDesktop, removeFakeDesktop } from '../../test/fakeDesktop';
import type { Transcription } from '../db';
import { ClipboardHistoryManager, type ClipboardHistoryChange } from './ClipboardHistoryManager';
import { endsTheUsersSession } from './clipboardSignOut';

let desktop: FakeDesktop;
let manager: ClipboardHistoryManager;
let userId: string | null;

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

function record(id: string, fields: Partial<Transcription> = {}): Transcription {
  return { id, user_id: 'u1', raw_text: 'raw', formatted_text: `text ${id}`, timestamp: 'now', duration_seconds: 3, ...fields };
}

// The hand-overs to the native side, in order: the entry id, or null for a clear.
const mirror = () =>
  desktop.calls
    .filter((c) => c.cmd === 'clipboard_set_current' || c.cmd === 'clipboard_clear_current')
    .map((c) => (c.cmd === 'clipboard_set_current' ? `${c.args.entryId}:${c.args.text}` : null));
const pasteCounts = () => desktop.calls.filter((c) => c.cmd === 'db_update_transcription_paste').map((c) => c.args);
const ids = () => manager.getHistory().map((e) => e.id);

beforeEach(() => {
  desktop = installFakeDesktop();
  userId = 'user-1';
  for (const cmd of ['clipboard_set_current', 'clipboard_clear_current', 'clipboard_show_empty_notification', 'clipboard_register_paste_hotkey', 'clipboard_unregister_paste_hotkey'])
    desktop.respond(cmd, () => null);
  desktop.respond('auth_get_user_id', () => userId);
  desktop.respond('db_update_transcription_paste', () => true);
  desktop.respond('check_permissions', () => ({ accessibility_granted: true, microphone_granted: true }));
  desktop.respond('type_text', () => ({ success: true, chars_inserted: 4 }));
  manager = new ClipboardHistoryManager();
});

afterEach(() => {
  removeFakeDesktop();
});

describe('ClipboardHistoryManager', () => {
  it('keeps the 100 newest entries and makes each save current', () => {
    for (let i = 1; i <= 101; i++) manager.save(record(`t${i}`));
    expect(manager.getStats()).toEqual({ totalEntries: 100, totalPastes: 0, maxHistoryItems: 100 });
    expect(ids()[0]).toBe('t101');
    expect(ids().at(-1)).toBe('t2');
    expect(manager.getCurrent()).toBe('text t101');
    expect(mirror().at(-1)).toBe('t101:text t101');
    // getHistory is a copy.
    manager.getHistory().length = 0;
    expect(ids()).toHaveLength(100);
  });

  it('keeps the current entry through a lowered limit, and moves it on removal', async () => {
    manager.save(record('a'));
    manager.save(record('b'));
    manager.save(record('c'));
    expect(await manager.pasteEntry('a')).toEqual({ success: true, text: 'text a', entryId: 'a' });
    manager.setMaxHistoryItems(0);
    expect([ids(), manager.getCurrentEntry()?.id, manager.getStats().maxHistoryItems]).toEqual([['c'], 'a', 1]);

    manager.setMaxHistoryItems(10);
    manager.save(record('d'));
    manager.save(record('e'));
    expect(manager.removeEntry('missing')).toBe(false);
    expect(manager.removeEntry('c')).toBe(true); // not current: the current entry stays
    expect(manager.getCurrentEntry()?.id).toBe('e');
    expect(manager.removeEntry('e')).toBe(true); // current: the newest remaining one takes over
    expect(manager.getCurrentEntry()?.id).toBe('d');
    expect(manager.removeEntry('d')).toBe(true); // the last one: no current entry
    expect(manager.getCurrentEntry()).toBeNull();
    expect(mirror()).toEqual(['a:text a', 'b:text b', 'c:text c', 'a:text a', 'd:text d', 'e:text e', 'd:text d', null]);
  });

  it('makes the entry from the edited text when there is one, with the record\'s metadata', () => {
    const table: [Partial<Transcription>, string, object][] = [
      [{ edited_text: 'Edited.', formatted_text: 'Formatted.', language: 'de', app_context: '{"app_name":"x"}' }, 'Edited.', { durationSeconds: 3, language: 'de', appContext: '{"app_name":"x"}' }],
      [{ edited_text: '', formatted_text: 'Formatted.' }, 'Formatted.', { durationSeconds: 3 }],
      [{ edited_text: null, formatted_text: 'Formatted.', language: null, app_context: null }, 'Formatted.', { durationSeconds: 3 }],
    ];
    for (const [fields, text, metadata] of table) {
      const entry = manager.save(record('t', fields));
      expect([entry.text, entry.metadata, entry.pasteCount, entry.timestamp instanceof Date]).toEqual([text, metadata, 0, true]);
    }
    const plain = manager.saveText('free-1', 'Free text.');
    expect([plain.id, plain.text, plain.metadata, manager.getCurrent()]).toEqual(['free-1', 'Free text.', undefined, 'Free text.']);
  });

  it('counts hotkey pastes, in the database only while signed in', async () => {
    await manager.initialize();
    desktop.deliver('voxlane-clipboard-pasted', null); // nothing current: nothing happens
    await settle();
    manager.save(record('t1'));
    desktop.deliver('voxlane-clipboard-pasted', null);
    await settle();
    userId = null;
    desktop.deliver('voxlane-clipboard-pasted', null);
    await settle();
    userId = 'user-1';
    desktop.respond('db_update_transcription_paste', () => {
      throw 'Failed to acquire database lock: poisoned';
    });
    desktop.deliver('voxlane-clipboard-pasted', null);
    await settle();
    expect(manager.getCurrentEntry()?.pasteCount).toBe(3);
    expect(pasteCounts()).toEqual([{ userId: 'user-1', id: 't1' }, { userId: 'user-1', id: 't1' }]);
    expect(manager.getStats().totalPastes).toBe(3);
  });

  it('registers once, also while the first registration is under way, and tries again after a failure', async () => {
    let release: ((value: unknown) => void) | undefined;
    let fail = true;
    desktop.respond('clipboard_register_paste_hotkey', () => {
      if (fail) throw 'Failed to register paste hotkey: taken';
      if (release) return null;
      return new Promise((resolve) => (release = resolve));
    });
    await expect(manager.initialize()).rejects.toBe('Failed to register paste hotkey: taken');
    expect(desktop.listenerCount('voxlane-clipboard-pasted')).toBe(0);

    fail = false;
    const first = manager.initialize();
    await manager.initialize(); // returns at once
    const registrations = () => desktop.calls.filter((c) => c.cmd === 'clipboard_register_paste_hotkey').length;
    expect(registrations()).toBe(2);
    release!(null);
    await first;
    expect(desktop.listenerCount('voxlane-clipboard-pasted')).toBe(1);
    await manager.initialize();
    expect(registrations()).toBe(2);

    await manager.cleanup();
    expect(desktop.listenerCount('voxlane-clipboard-pasted')).toBe(0);
    expect(desktop.calls.at(-1)?.cmd).toBe('clipboard_unregister_paste_hotkey');
    await manager.initialize();
    expect(registrations()).toBe(3);
  });

  it.each<[string, () => void, object]>([
    ['accessibility granted', () => {}, { success: true, text: 'text t1', entryId: 't1' }],
    ['granted on request', () => {
      desktop.respond('check_permissions', () => ({ accessibility_granted: false }));
      desktop.respond('request_permissions', () => ({ accessibility_granted: true }));
    }, { success: true, text: 'text t1', entryId: 't1' }],
    ['refused on request', () => {
      desktop.respond('check_permissions', () => ({ accessibility_granted: false }));
      desktop.respond('request_permissions', () => ({ accessibility_granted: false }));
    }, { success: false, error: 'clipboard.errors.accessibilityRequired' }],
    ['typing fails', () => desktop.respond('type_text', () => ({ success: false, error: 'no window' })), { success: false, error: 'clipboard.errors.typeTextFailed' }],
    ['typing rejects', () => desktop.respond('type_text', () => {
      throw 'Failed to type text: no display';
    }), { success: false, error: 'Failed to type text: no display' }],
    ['the check rejects without a message', () => desktop.respond('check_permissions', () => {
      throw undefined;
    }), { success: false, error: 'Failed to paste' }],
  ])('pasteCurrent: %s', async (_name, arrange, expected) => {
    manager.save(record('t1'));
    arrange();
    expect(await manager.pasteCurrent()).toEqual(expected);
    const pasted = (expected as { success: boolean }).success;
    expect(manager.getCurrentEntry()?.pasteCount).toBe(pasted ? 1 : 0);
    await settle();
    expect(pasteCounts()).toEqual(pasted ? [{ userId: 'user-1', id: 't1' }] : []);
    if (pasted) expect(desktop.calls.find((c) => c.cmd === 'type_text')?.args).toEqual({ text: 'text t1' });
  });

  it('pasteCurrent with nothing to paste shows the native notice', async () => {
    expect(await manager.pasteCurrent()).toEqual({ success: false, error: 'clipboard.errors.noTranscription' });
    expect(desktop.calls.map((c) => c.cmd)).toEqual(['clipboard_show_empty_notification']);
  });

  it('pasteEntry types the entry without a permission check and makes it current', async () => {
    manager.save(record('a'));
    manager.save(record('b'));
    expect(await manager.pasteEntry('zzz')).toEqual({ success: false, error: 'clipboard.errors.entryNotFound' });
    desktop.respond('type_text', () => ({ success: false }));
    expect(await manager.pasteEntry('a')).toEqual({ success: false, error: 'clipboard.errors.typeTextFailed' });
    expect(manager.getCurrentEntry()?.id).toBe('b');
    desktop.respond('type_text', () => ({ success: true }));
    expect(await manager.pasteEntry('a')).toEqual({ success: true, text: 'text a', entryId: 'a' });
    expect([manager.getCurrentEntry()?.id, manager.getCurrentEntry()?.pasteCount]).toEqual(['a', 1]);
    expect(mirror().at(-1)).toBe('a:text a');
    expect(desktop.calls.some((c) => c.cmd === 'check_permissions')).toBe(false);
  });

  it('notifies every subscriber, whatever one of them throws', async () => {
    const seen: string[] = [];
    manager.subscribe(() => {
      throw new Error('subscriber bug');
    });
    const stop = manager.subscribe((change: ClipboardHistoryChange) => seen.push(`${change.type}:${change.entry?.id ?? '-'}`));
    manager.save(record('a'));
    await manager.pasteCurrent();
    manager.removeEntry('a');
    manager.saveText('b', 'B');
    manager.clearHistory();
    stop();
    manager.save(record('c'));
    expect(seen).toEqual(['add:a', 'paste:a', 'remove:a', 'add:b', 'clear:-']);
  });

  it('tolerates a native side that refuses the hand-over', async () => {
    desktop.respond('clipboard_set_current', () => {
      throw 'Command clipboard_set_current not found';
    });
    desktop.respond('clipboard_clear_current', () => {
      throw 'no state';
    });
    manager.save(record('a'));
    manager.clearHistory();
    await settle();
    expect([manager.getCurrentEntry(), ids()]).toEqual([null, []]);
  });
});

describe('the end of a user\'s session', () => {
  it.each<[string, [string, string | null], [string, string | null], boolean]>([
    ['sign-out', ['authenticated', 'u1'], ['unauthenticated', null], true],
    ['signed in, user not read yet', ['authenticated', null], ['unauthenticated', null], true],
    ['another user', ['authenticated', 'u1'], ['authenticated', 'u2'], true],
    ['start-up', ['loading', null], ['authenticated', 'u1'], false],
    ['sign-in', ['unauthenticated', null], ['authenticated', 'u1'], false],
    ['user read after sign-in', ['authenticated', null], ['authenticated', 'u1'], false],
    ['nothing changes', ['authenticated', 'u1'], ['authenticated', 'u1'], false],
    ['signed out at start', ['loading', null], ['unauthenticated', null], false],
  ])('%s', (_name, [status, userId], [nextStatus, nextUserId], ends) => {
    expect(endsTheUsersSession({ status, userId }, { status: nextStatus, userId: nextUserId })).toBe(ends);
  });
});
