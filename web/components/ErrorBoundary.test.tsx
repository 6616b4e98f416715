// @vitest-environment jsdom
import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ErrorBoundary } from './ErrorBoundary';
import { reloadPage } from '../lib/reloadPage';

vi.mock('../lib/reloadPage', () => ({ reloadPage: vi.fn() }));

function Broken(): never {
  throw new Error('render exploded');
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  vi.useRealTimers();
  vi.mocked(reloadPage).mockClear();
  vi.restoreAllMocks();
});

describe('ErrorBoundary', () => {
  it('shows the failed screen, logs the message and reloads after three seconds', () => {
    render(
      <ErrorBoundary>
        <Broken />
      </ErrorBoundary>,
    );
    expect(screen.getByText('Something went wrong')).toBeTruthy();
    expect(screen.getByText('Restarting automatically...')).toBeTruthy();
    expect(console.error).toHaveBeenCalledWith('[ErrorBoundary] Caught error:', 'render exploded', expect.anything());
    act(() => vi.advanceTimersByTime(2999));
    expect(reloadPage).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(1));
    expect(reloadPage).toHaveBeenCalledTimes(1);
  });

  it('reloads at once on "Restart now" and not again when the timer would have run', () => {
    let fail = true;
    function MaybeBroken() {
      if (fail) throw new Error('once');
      return <p>recovered</p>;
    }
    render(
      <ErrorBoundary>
        <MaybeBroken />
      </ErrorBoundary>,
    );
    fail = false;
    fireEvent.click(screen.getByRole('button', { name: 'Restart now' }));
    expect(reloadPage).toHaveBeenCalledTimes(1);
    expect(screen.getByText('recovered')).toBeTruthy();
    act(() => vi.advanceTimersByTime(5000));
    expect(reloadPage).toHaveBeenCalledTimes(1);
  });

  it('cancels the reload when it is unmounted', () => {
    const { unmount } = render(
      <ErrorBoundary>
        <Broken />
      </ErrorBoundary>,
    );
    unmount();
    act(() => vi.advanceTimersByTime(5000));
    expect(reloadPage).not.toHaveBeenCalled();
  });
});
