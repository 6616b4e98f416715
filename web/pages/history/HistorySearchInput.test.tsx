// @vitest-environment jsdom
import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import i18n from '../../i18n';
import { HistorySearchInput } from './HistorySearchInput';

beforeAll(async () => {
  await i18n.changeLanguage('en');
});
beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

function mount(value = '') {
  const onChange = vi.fn();
  const view = render(<HistorySearchInput value={value} onChange={onChange} placeholder="Search transcriptions or apps..." />);
  const field = screen.getByRole('textbox', { name: 'Search transcriptions or apps...' }) as HTMLInputElement;
  const type = (text: string) => fireEvent.change(field, { target: { value: text } });
  const wait = (ms: number) => act(() => vi.advanceTimersByTime(ms));
  return { onChange, field, type, wait, view };
}

describe('HistorySearchInput', () => {
  it('hands the text on 300 ms after the last change only', () => {
    const { onChange, type, wait } = mount();
    type('me');
    wait(299);
    type('meet');
    wait(299);
    expect(onChange).not.toHaveBeenCalled();
    wait(1);
    expect(onChange.mock.calls).toEqual([['meet']]);
  });

  it.each([
    ['Escape', ({ field }: ReturnType<typeof mount>) => fireEvent.keyDown(field, { key: 'Escape' })],
    ['the clear button', () => fireEvent.click(screen.getByRole('button', { name: 'Clear search' }))],
  ])('%s empties the field at once and cancels the pending search', (_name, clear) => {
    const mounted = mount();
    mounted.type('meet');
    clear(mounted);
    expect(mounted.field.value).toBe('');
    expect(mounted.onChange.mock.calls).toEqual([['']]);
    mounted.wait(1000);
    expect(mounted.onChange.mock.calls).toEqual([['']]);
    expect(screen.queryByRole('button', { name: 'Clear search' })).toBeNull();
  });

  it('keeps keys typed after a hand-on when the owner gives that older text back', () => {
    const { onChange, field, type, wait, view } = mount();
    type('b');
    wait(300);
    expect(onChange.mock.calls).toEqual([['b']]);
    type('bu');
    view.rerender(<HistorySearchInput value="b" onChange={onChange} />);
    expect(field.value).toBe('bu');
    wait(300);
    expect(onChange.mock.calls).toEqual([['b'], ['bu']]);
  });

  it('takes a new value given to it, and cancels its timer when it goes away', () => {
    const { onChange, field, type, wait, view } = mount('old');
    view.rerender(<HistorySearchInput value="" onChange={onChange} />);
    expect(field.value).toBe('');
    type('x');
    view.unmount();
    wait(1000);
    expect(onChange).not.toHaveBeenCalled();
  });
});
