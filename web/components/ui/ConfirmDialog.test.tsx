// @vitest-environment jsdom
import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import '../../i18n';
import { ConfirmDialog } from './ConfirmDialog';

function renderDialog(props: Partial<Parameters<typeof ConfirmDialog>[0]> = {}) {
  const onConfirm = vi.fn();
  const onCancel = vi.fn();
  const view = render(<ConfirmDialog open title="Remove it?" onConfirm={onConfirm} onCancel={onCancel} {...props} />);
  return { ...view, onConfirm, onCancel };
}

const buttonTexts = () =>
  screen
    .getAllByRole('button')
    .map((button) => button.textContent)
    .filter((text) => text !== 'Close');

describe('ConfirmDialog', () => {
  it.each([
    { variant: 'destructive' as const, labels: {}, texts: ['Cancel', 'Delete'], warning: true },
    { variant: 'default' as const, labels: {}, texts: ['Cancel', 'Confirm'], warning: false },
    { variant: 'destructive' as const, labels: { confirmLabel: 'Leave', cancelLabel: 'Stay' }, texts: ['Stay', 'Leave'], warning: true },
  ])('$variant with $labels shows $texts', ({ variant, labels, texts, warning }) => {
    const { container } = renderDialog({ variant, ...labels });
    expect(buttonTexts()).toEqual(texts);
    expect(container.querySelector('[data-slot="confirm-warning"]') !== null).toBe(warning);
  });

  it('shows the given content in place of the description', () => {
    renderDialog({ description: 'Plain words', children: <strong>Rich words</strong> });
    expect(screen.queryByText('Plain words')).toBeNull();
    expect(screen.getByText('Rich words')).toBeTruthy();
  });

  it('cancels on Escape, the backdrop and the close button, and confirms on its button', () => {
    const { onCancel, onConfirm, container } = renderDialog();
    fireEvent.keyDown(document, { key: 'Escape' });
    fireEvent.click(container.querySelector('[data-slot="confirm-backdrop"]')!);
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    fireEvent.click(screen.getByRole('alertdialog'));
    expect(onCancel).toHaveBeenCalledTimes(3);
    fireEvent.click(screen.getByRole('button', { name: 'Confirm' }));
    expect(onConfirm).toHaveBeenCalledTimes(1);
  });

  it('renders nothing and ignores Escape while closed', () => {
    const { onCancel, rerender, container } = renderDialog();
    rerender(<ConfirmDialog open={false} title="Remove it?" onConfirm={() => {}} onCancel={onCancel} />);
    expect(container.childElementCount).toBe(0);
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(onCancel).not.toHaveBeenCalled();
  });

  it('while loading disables both buttons and spins the confirm button', () => {
    renderDialog({ loading: true, variant: 'destructive' });
    const cancel = screen.getByRole('button', { name: 'Cancel' });
    const remove = screen.getByRole('button', { name: 'Delete' });
    expect([cancel, remove].map((button) => (button as HTMLButtonElement).disabled)).toEqual([true, true]);
    expect(remove.querySelector('[data-slot="spinner"]')).not.toBeNull();
  });
});
