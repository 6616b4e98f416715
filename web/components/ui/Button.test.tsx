// @vitest-environment jsdom
import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import '../../i18n';
import { Button } from './Button';
import { Input } from './Input';
import { PasswordInput } from './PasswordInput';
import { Switch } from './Switch';

describe('Button', () => {
  it('while loading shows only the spinner in the icon place, hides the right icon and ignores clicks', () => {
    const onClick = vi.fn();
    render(
      <Button loading icon={<i data-testid="icon" />} iconRight={<i data-testid="right" />} onClick={onClick}>
        Save
      </Button>,
    );
    const button = screen.getByRole('button', { name: 'Save' });
    expect(button.querySelector('[data-slot="spinner"]')).not.toBeNull();
    expect(screen.queryByTestId('icon')).toBeNull();
    expect(screen.queryByTestId('right')).toBeNull();
    fireEvent.click(button);
    expect(onClick).not.toHaveBeenCalled();
    expect(button).toHaveProperty('disabled', true);
  });

  it("lets the caller's class win over the size's padding", () => {
    render(<Button className="px-1">Go</Button>);
    const classes = screen.getByRole('button').className.split(' ');
    expect(classes).toContain('px-1');
    expect(classes).not.toContain('px-5');
  });
});

describe('Input', () => {
  it('shows the error instead of the helper text and turns the label destructive', () => {
    render(<Input label="E-mail" helperText="We never share it" error="Invalid address" />);
    expect(screen.queryByText('We never share it')).toBeNull();
    expect(screen.getByText('Invalid address').className).toContain('text-destructive');
    expect(screen.getByText('E-mail').className).toContain('text-destructive');
    expect(screen.getByLabelText('E-mail').getAttribute('aria-invalid')).toBe('true');
  });

  it('without an id ties the label to a generated "input-" id', () => {
    render(<Input label="Name" helperText="As shown to your team" />);
    const field = screen.getByLabelText('Name');
    expect(field.id).toMatch(/^input-[0-9a-z]{7}$/);
    expect(screen.getByText('As shown to your team').className).toContain('text-muted-foreground');
  });
});

describe('PasswordInput', () => {
  it('starts hidden and the eye button, out of the tab order, flips it', () => {
    render(<PasswordInput label="Password" />);
    const field = screen.getByLabelText('Password');
    const eye = screen.getByRole('button');
    expect([field.getAttribute('type'), eye.tabIndex]).toEqual(['password', -1]);
    fireEvent.click(eye);
    expect(field.getAttribute('type')).toBe('text');
    fireEvent.click(eye);
    expect(field.getAttribute('type')).toBe('password');
  });
});

describe('Switch', () => {
  it.each([
    { checked: false, disabled: false, calls: [[true]] },
    { checked: true, disabled: false, calls: [[false]] },
    { checked: false, disabled: true, calls: [] },
  ])('checked $checked, disabled $disabled: a click calls $calls', ({ checked, disabled, calls }) => {
    const onCheckedChange = vi.fn();
    render(<Switch checked={checked} disabled={disabled} onCheckedChange={onCheckedChange} />);
    const control = screen.getByRole('switch');
    expect(control.getAttribute('aria-checked')).toBe(String(checked));
    fireEvent.click(control);
    expect(onCheckedChange.mock.calls).toEqual(calls);
    expect(control.getAttribute('aria-checked')).toBe(String(checked));
  });
});
