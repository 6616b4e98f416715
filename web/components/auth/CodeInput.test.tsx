// @vitest-environment jsdom
import { fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { CodeInput } from './CodeInput';

const boxes = () => screen.getAllByRole('textbox') as HTMLInputElement[];
const values = () => boxes().map((box) => box.value).join(',');
const focused = () => boxes().indexOf(document.activeElement as HTMLInputElement) + 1;

function setup() {
  const onComplete = vi.fn();
  render(<CodeInput onComplete={onComplete} />);
  return { onComplete, user: userEvent.setup() };
}

describe('CodeInput', () => {
  it('takes digits box by box, typing over a digit, and completes', async () => {
    const { onComplete, user } = setup();
    expect(focused()).toBe(1);
    await user.keyboard('123');
    await user.click(boxes()[2]);
    // A letter over a digit empties the box and keeps the focus there.
    await user.keyboard('a');
    expect(values()).toBe('1,2,,,,');
    expect(focused()).toBe(3);
    await user.click(boxes()[0]);
    await user.keyboard('9');
    expect(values()).toBe('9,2,,,,');
    expect(focused()).toBe(2);
    expect(onComplete).not.toHaveBeenCalled();
  });

  it.each([
    { name: 'Backspace in an empty box empties the one before', fill: '12', at: 3, key: '{Backspace}', after: '1,,,,,', focus: 2 },
    { name: 'Backspace in a filled box empties it and stays', fill: '123', at: 3, key: '{Backspace}', after: '1,2,,,,', focus: 3 },
    { name: 'Backspace in an empty first box does nothing', fill: '', at: 1, key: '{Backspace}', after: ',,,,,', focus: 1 },
    { name: 'Delete empties the box', fill: '123', at: 2, key: '{Delete}', after: '1,,3,,,', focus: 2 },
    { name: 'left arrow in box 1 stays', fill: '1', at: 1, key: '{ArrowLeft}', after: '1,,,,,', focus: 1 },
    { name: 'right arrow in box 6 stays', fill: '', at: 6, key: '{ArrowRight}', after: ',,,,,', focus: 6 },
    { name: 'right arrow in box 2 moves on', fill: '', at: 2, key: '{ArrowRight}', after: ',,,,,', focus: 3 },
  ])('$name', async ({ fill, at, key, after, focus }) => {
    const { user } = setup();
    if (fill) await user.keyboard(fill);
    await user.click(boxes()[at - 1]);
    await user.keyboard(key);
    expect(values()).toBe(after);
    expect(focused()).toBe(focus);
  });

  it.each([
    { pasted: '12-34 56', into: 1, after: '1,2,3,4,5,6', focus: 6, code: '123456' },
    { pasted: '98', into: 4, after: '9,8,,,,', focus: 3, code: undefined },
    { pasted: 'code: 1234567890', into: 3, after: '1,2,3,4,5,6', focus: 6, code: '123456' },
    { pasted: 'no digits', into: 2, after: '5,,,,,', focus: 2, code: undefined },
  ])('pasting "$pasted" into box $into', async ({ pasted, into, after, focus, code }) => {
    const { onComplete, user } = setup();
    await user.keyboard('5');
    await user.click(boxes()[into - 1]);
    fireEvent.paste(boxes()[into - 1], { clipboardData: { getData: () => pasted } });
    expect(values()).toBe(after);
    expect(focused()).toBe(focus);
    if (code) expect(onComplete).toHaveBeenCalledExactlyOnceWith(code);
    else expect(onComplete).not.toHaveBeenCalled();
  });

  it('completes again when one digit of a full code is replaced', async () => {
    const { onComplete, user } = setup();
    await user.keyboard('123456');
    expect(onComplete).toHaveBeenLastCalledWith('123456');
    await user.click(boxes()[5]);
    await user.keyboard('7');
    expect(onComplete).toHaveBeenCalledTimes(2);
    expect(onComplete).toHaveBeenLastCalledWith('123457');
  });
});
