// @vitest-environment jsdom
// The name field's availability check on fake timers.
import { act, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { AvailabilityNameField } from './AvailabilityNameField';

const MESSAGES = { available: 'free', unavailable: 'taken', invalid: 'bad', hint: 'hint' };
let check: ReturnType<typeof vi.fn<(name: string) => Promise<{ available: boolean }>>>;
let reported: (boolean | null)[];

function Harness() {
  const [value, setValue] = useState('');
  return (
    <AvailabilityNameField
      id="name"
      value={value}
      onChange={setValue}
      onAvailabilityChange={(available) => reported.push(available)}
      checkAvailability={check}
      messages={MESSAGES}
      validation={{ minLength: 2, maxLength: 8, pattern: /^[a-z ]+$/ }}
    />
  );
}

const type = (text: string) => fireEvent.change(screen.getByRole('textbox'), { target: { value: text } });
const message = () => document.querySelector('[data-slot="name-message"]')?.textContent ?? null;
const wait = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));

beforeEach(() => {
  vi.useFakeTimers();
  check = vi.fn(async (name: string) => ({ available: name !== 'crew' }));
  reported = [];
  render(<Harness />);
});
afterEach(() => vi.useRealTimers());

it('checks the trimmed name once, 500 ms after the last change of a burst', async () => {
  for (const text of ['c', 'cr', 'cre', ' crew ']) {
    type(text);
    await wait(200);
  }
  expect(check).not.toHaveBeenCalled();
  await wait(299);
  expect(check).not.toHaveBeenCalled();
  await wait(1);
  expect(check.mock.calls).toEqual([['crew']]);
  expect([message(), reported.at(-1)]).toEqual(['taken', false]);
  type('crews');
  await wait(500);
  expect([message(), reported.at(-1), screen.getByRole('textbox').getAttribute('data-status')]).toEqual(['free', true, 'available']);
});

it('spaces typed around a checked name keep its answer and check nothing again', async () => {
  type('crews');
  await wait(500);
  for (const text of ['crews ', 'crews  ', ' crews  ']) {
    type(text);
    await wait(600);
  }
  expect(check.mock.calls).toEqual([['crews']]);
  expect([message(), reported.at(-1)]).toEqual(['free', true]);
});

it.each([
  ['a', 'bad'],
  ['toolongname', 'bad'],
  ['Caps', 'bad'],
  ['   ', 'hint'],
])('%j is never checked and shows %j', async (text, shown) => {
  type(text);
  await wait(1000);
  expect(check).not.toHaveBeenCalled();
  expect([message(), reported.at(-1)]).toEqual([shown, null]);
});

it('a failed check reads idle with availability unknown', async () => {
  check.mockRejectedValueOnce(new Error('offline'));
  type('crew');
  await wait(500);
  expect([message(), reported.at(-1)]).toEqual(['hint', null]);
});

it('an answer for a text the field no longer holds is ignored', async () => {
  let answerFirst: (answer: { available: boolean }) => void = () => {};
  check.mockImplementationOnce(() => new Promise((resolve) => (answerFirst = resolve)));
  type('crew');
  await wait(500);
  type('crews');
  await act(async () => answerFirst({ available: true }));
  expect([message(), reported.at(-1)]).toEqual([null, null]);
  await wait(500);
  expect(check.mock.calls).toEqual([['crew'], ['crews']]);
  expect([message(), reported.at(-1)]).toEqual(['free', true]);
});
