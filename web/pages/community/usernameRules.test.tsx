// @vitest-environment jsdom
// The join flow's name rules as the shared name field applies them.
import { act, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { AvailabilityNameField } from '../../components/ui/AvailabilityNameField';
import { USERNAME_RULES } from './usernameRules';

const check = vi.fn(async (_name: string) => ({ available: true }));

function Field() {
  const [value, setValue] = useState('');
  return (
    <AvailabilityNameField
      value={value}
      onChange={setValue}
      checkAvailability={check}
      messages={{ available: 'free', invalid: 'bad', hint: 'hint' }}
      validation={USERNAME_RULES}
    />
  );
}

beforeEach(() => {
  vi.useFakeTimers();
  check.mockClear();
  render(<Field />);
});
afterEach(() => vi.useRealTimers());

it.each([
  ['ab', 'bad', []],
  ['abc', 'free', ['abc']],
  ['  ada_w  ', 'free', ['ada_w']],
  ['a'.repeat(30), 'free', ['a'.repeat(30)]],
  ['a'.repeat(31), 'bad', []],
  ['ada-w', 'bad', []],
  ['ada w', 'bad', []],
  ['adä', 'bad', []],
  ['<b>x</b>', 'bad', []],
])('%j shows %j after checking %j', async (text, shown, checked) => {
  fireEvent.change(screen.getByRole('textbox'), { target: { value: text } });
  await act(async () => void (await vi.advanceTimersByTimeAsync(500)));
  expect(check.mock.calls.map(([name]) => name)).toEqual(checked);
  expect(document.querySelector('[data-slot="name-message"]')?.textContent).toBe(shown);
});
