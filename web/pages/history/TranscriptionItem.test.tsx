// @vitest-environment jsdom
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { beforeAll, describe, expect, it, vi } from 'vitest';
import i18n from '../../i18n';
import type { Transcription } from '../../lib/desktopContract';
import { appIconImages } from './appIconImages';
import { TranscriptionItem } from './TranscriptionItem';

beforeAll(async () => {
  await i18n.changeLanguage('en');
});

const DAY = 86_400_000;
const words = (n: number) => Array.from({ length: n }, (_, i) => `w${i}`).join(' ');

function record(fields: Partial<Transcription> = {}): Transcription {
  return {
    id: 't1',
    user_id: 'u1',
    raw_text: 'raw words here',
    formatted_text: 'Formatted words here.',
    timestamp: '2026-03-16T14:05:00Z',
    duration_seconds: 12,
    app_context: JSON.stringify({ app_name: 'firefox' }),
    audio_file_path: 'local://t1',
    ...fields,
  };
}

function show(fields: Partial<Transcription> = {}, handlers: Partial<Parameters<typeof TranscriptionItem>[0]> = {}) {
  const view = render(<TranscriptionItem transcription={record(fields)} {...handlers} />);
  const entry = view.container.querySelector('[data-transcription-id]') as HTMLElement;
  const text = (selector: string) => entry.querySelector(selector)?.textContent ?? null;
  const button = (name: string) => within(entry).getByRole('button', { name }) as HTMLButtonElement;
  return { entry, text, button };
}

describe('TranscriptionItem header and actions', () => {
  const isoIn = (ms: number) => new Date(Date.now() + ms).toISOString();
  it.each<[name: string, fields: Partial<Transcription>, chip: string | null, tooltip: string | null, enabled: boolean]>([
    ['local audio, whatever the expiry', { audio_expires_at: isoIn(-DAY) }, null, null, true],
    ['stored, 2 days 1 hour left', { audio_file_path: 'audio/t1.wav', audio_expires_at: isoIn(2 * DAY + 3_600_000) }, 'Expires in 3d', null, true],
    ['stored, 5 days left', { audio_file_path: 'audio/t1.wav', audio_expires_at: isoIn(5 * DAY) }, null, null, true],
    ['stored, expired', { audio_file_path: 'audio/t1.wav', audio_expires_at: isoIn(-60_000) }, 'No audio', 'Audio deleted after 14 days', false],
    ['no path', { audio_file_path: null }, 'No audio', 'No audio available', false],
  ])('%s', (_name, fields, chip, tooltip, enabled) => {
    const { entry, button } = show(fields);
    const badge = entry.querySelector('[data-audio-status]');
    expect(badge?.textContent ?? null).toBe(chip);
    expect(badge?.getAttribute('title') ?? null).toBe(tooltip);
    for (const action of ['Download', 'Retry']) {
      expect(button(action).disabled).toBe(!enabled);
      expect(button(action).parentElement!.getAttribute('title')).toBe(tooltip ?? action);
    }
  });

  it.each<[duration: number | null, shown: string | null]>([
    [0, null],
    [null, null],
    [42.4, '42s'],
    [59.6, '1m'],
    [75, '1m 15s'],
    [119.7, '2m'],
  ])('duration %s shows %s', (duration_seconds, shown) => {
    const { entry, text } = show({ duration_seconds });
    expect(text('[data-history-duration]')).toBe(shown);
    expect(entry.textContent!.includes('•')).toBe(shown !== null);
  });

  it.each<[formatted: string, raw: string, chip: string | null]>([
    [words(4), words(40), null],
    [words(5), '', '6s saved'],
    [words(12), '', '14s saved'],
    [words(100), '', '2m 0s saved'],
    ['', words(5), '6s saved'],
  ])('time saved from %#', (formatted_text, raw_text, chip) => {
    expect(show({ formatted_text, raw_text }).text('[data-time-saved]')).toBe(chip);
  });

  it.each<[name: string, context: string | null, shownName: string | null, icon: string | null]>([
    ['no context', null, 'Voxlane', appIconImages.voxlane],
    ['unreadable context', '{not json', 'Voxlane', appIconImages.voxlane],
    ['detected web application first', JSON.stringify({ detected_app_name: 'Gmail', app_name: 'chrome', app_id: 'com.google.chrome' }), 'Gmail', appIconImages.gmail],
    ['bundle id without a detected name', JSON.stringify({ app_name: 'Some Editor', app_id: 'com.microsoft.vscode' }), 'Some Editor', appIconImages.visualStudioCode],
    ['neither name', JSON.stringify({ window_title: 'x' }), null, null],
  ])('application badge: %s', (_name, app_context, shownName, icon) => {
    const { entry } = show({ app_context });
    const badge = entry.querySelector('[data-app-badge]');
    expect(badge?.textContent ?? null).toBe(shownName);
    expect(badge?.querySelector('img')?.getAttribute('src') ?? null).toBe(icon);
  });
});

describe('TranscriptionItem text', () => {
  it('a failed record without text shows the warning, the failure message and an enabled Retry', () => {
    const onRetry = vi.fn();
    const { entry, text, button } = show({ status: 'failed', raw_text: '', formatted_text: '', audio_file_path: 'local://f1' }, { onRetry });
    // The warning names the failure; the text says what to do, once.
    expect(text('[data-failed-warning]')).toBe('Transcription failed');
    expect(text('[data-history-text]')).toBe('Transcription failed — click retry to re-process');
    fireEvent.click(button('Retry'));
    expect(onRetry).toHaveBeenCalledWith('t1', 'local://f1');
    expect(entry.querySelector('[data-failed-warning]')).not.toBeNull();
  });

  it.each([
    [150, false],
    [151, true],
  ])('a text of %i characters has a Show more link: %s', (length, link) => {
    render(<TranscriptionItem transcription={record({ edited_text: 'é'.repeat(length) })} />);
    expect(screen.queryByRole('button', { name: 'Show more' }) !== null).toBe(link);
  });

  it('expanded with both versions it shows the formatted and the raw text; markup stays text', () => {
    const formatted_text = `<b>bold</b> ${'a'.repeat(160)}`;
    const { entry, text } = show({ formatted_text, raw_text: '<img src=x onerror=alert(1)>' });
    fireEvent.click(screen.getByRole('button', { name: 'Show more' }));
    expect(text('[data-history-text]')).toBe(`Formatted: ${formatted_text}Raw: <img src=x onerror=alert(1)>`);
    expect(entry.querySelector('[data-history-text] b, [data-history-text] img')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Show less' }));
    expect(text('[data-history-text]')).toBe(formatted_text);
  });
});

describe('TranscriptionItem actions', () => {
  it('Copy hands on the display text and reads Copied! for two seconds', () => {
    vi.useFakeTimers();
    try {
      const onCopy = vi.fn();
      const { button } = show({ edited_text: 'Edited.' }, { onCopy });
      fireEvent.click(button('Copy'));
      expect(onCopy).toHaveBeenCalledWith('Edited.');
      expect(button('Copied!')).toBeTruthy();
      act(() => vi.advanceTimersByTime(1999));
      expect(button('Copied!')).toBeTruthy();
      act(() => vi.advanceTimersByTime(1));
      expect(button('Copy')).toBeTruthy();
    } finally {
      vi.useRealTimers();
    }
  });

  it.each<[typed: string, call: [string, string] | null]>([
    ['  Formatted words here.  ', null],
    ['  New words.\n', ['t1', 'New words.']],
  ])('saving %j calls onEdit with %j', async (typed, call) => {
    const onEdit = vi.fn();
    const { entry, button } = show({}, { onEdit });
    fireEvent.click(button('Edit'));
    const box = entry.querySelector('textarea')!;
    expect(document.activeElement).toBe(box);
    expect(box.value).toBe('Formatted words here.');
    fireEvent.change(box, { target: { value: typed } });
    await act(async () => void fireEvent.click(button('Save')));
    expect(onEdit.mock.calls).toEqual(call ? [call] : []);
    expect(entry.querySelector('textarea')).toBeNull();
  });

  it.each<[string, unknown, string]>([
    ['a full disk', 'Failed to update transcription: database or disk is full', 'Could not save: the disk is full'],
    ['another cause', new Error('Lock failed: poisoned'), 'Could not save: Lock failed: poisoned'],
  ])('an edit that cannot be written (%s) keeps the editor open with the typed text and says why', async (_name, failure, shown) => {
    const onEdit = vi.fn().mockRejectedValueOnce(failure).mockResolvedValueOnce(true);
    const { entry, button } = show({}, { onEdit });
    fireEvent.click(button('Edit'));
    fireEvent.change(entry.querySelector('textarea')!, { target: { value: 'My new words.' } });
    await act(async () => void fireEvent.click(button('Save')));
    expect(entry.querySelector('textarea')?.value).toBe('My new words.');
    expect(screen.getByRole('alert').textContent).toBe(shown);
    // Once the write works again, the same Save closes the editor.
    await act(async () => void fireEvent.click(button('Save')));
    expect(onEdit.mock.calls).toEqual([['t1', 'My new words.'], ['t1', 'My new words.']]);
    expect(entry.querySelector('textarea')).toBeNull();
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('Delete asks first: No closes the question, Yes calls onDelete', () => {
    const onDelete = vi.fn();
    const { button } = show({}, { onDelete });
    fireEvent.click(button('Delete'));
    fireEvent.click(button('No'));
    expect(onDelete).not.toHaveBeenCalled();
    fireEvent.click(button('Delete'));
    fireEvent.click(button('Yes'));
    expect(onDelete).toHaveBeenCalledWith('t1');
    expect(button('Delete')).toBeTruthy();
  });

  it('Download hands on the id and the path', () => {
    const onDownloadAudio = vi.fn();
    fireEvent.click(show({ audio_file_path: 'audio/t1.wav' }, { onDownloadAudio }).button('Download'));
    expect(onDownloadAudio).toHaveBeenCalledWith('t1', 'audio/t1.wav');
  });
});
