import { Component, type ErrorInfo, type ReactNode } from 'react';
import { reloadPage } from '../lib/reloadPage';

const RELOAD_DELAY_MS = 3000;

interface State {
  failed: boolean;
}

// The process-wide error screen. Its texts are fixed English: it must show even when the
// translations are what failed.
export class ErrorBoundary extends Component<{ children: ReactNode }, State> {
  state: State = { failed: false };
  private timer: ReturnType<typeof setTimeout> | undefined;

  static getDerivedStateFromError(): State {
    return { failed: true };
  }

  componentDidCatch(error: Error, info: ErrorInfo) {
    console.error('[ErrorBoundary] Caught error:', error?.message ?? error, info.componentStack);
    this.cancelTimer();
    this.timer = setTimeout(() => reloadPage(), RELOAD_DELAY_MS);
  }

  componentWillUnmount() {
    this.cancelTimer();
  }

  private cancelTimer() {
    if (this.timer !== undefined) clearTimeout(this.timer);
    this.timer = undefined;
  }

  private restartNow = () => {
    this.cancelTimer();
    this.setState({ failed: false });
    reloadPage();
  };

  render() {
    if (!this.state.failed) return this.props.children;
    return (
      <div className="flex h-screen w-screen flex-col items-center justify-center gap-4 bg-background text-foreground">
        <div className="flex h-14 w-14 items-center justify-center rounded-full bg-destructive/10 text-2xl font-bold text-destructive">
          !
        </div>
        <h1 className="text-xl font-semibold">Something went wrong</h1>
        <p className="text-sm text-muted-foreground">Restarting automatically...</p>
        <button
          type="button"
          onClick={this.restartNow}
          className="cursor-pointer rounded-full bg-brand-primary px-5 py-2 text-sm font-medium text-white hover:bg-brand-primary-deep"
        >
          Restart now
        </button>
      </div>
    );
  }
}
