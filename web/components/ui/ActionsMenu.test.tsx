// @vitest-environment jsdom
import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { ActionsMenu, type Action } from './ActionsMenu';

const plain = (label: string): Action => ({ label, onClick: vi.fn() });
const destructive = (label: string): Action => ({ label, onClick: vi.fn(), variant: 'destructive' });

async function openMenu(actions: Action[]) {
  render(<ActionsMenu actions={actions} />);
  await userEvent.click(screen.getByRole('button'));
  const menu = await screen.findByRole('menu');
  return [...menu.children].map((child) =>
    child.getAttribute('role') === 'separator' ? '---' : child.textContent,
  );
}

describe('ActionsMenu', () => {
  it.each([
    { actions: [destructive('Delete'), plain('Edit'), plain('Copy')], entries: ['Edit', 'Copy', '---', 'Delete'] },
    { actions: [destructive('Delete'), destructive('Purge')], entries: ['Delete', 'Purge'] },
    { actions: [plain('Edit'), plain('Copy')], entries: ['Edit', 'Copy'] },
  ])('lists $entries', async ({ actions, entries }) => {
    expect(await openMenu(actions)).toEqual(entries);
  });

  it('calls the chosen action and marks destructive entries', async () => {
    const remove = destructive('Delete');
    await openMenu([plain('Edit'), remove]);
    const item = screen.getByRole('menuitem', { name: 'Delete' });
    expect(item.className).toContain('text-destructive');
    await userEvent.click(item);
    expect(remove.onClick).toHaveBeenCalledTimes(1);
  });
});
