// Starts the native keyboard capture when the signed-in application is first shown.
import { useEffect, useRef } from 'react';
import { invoke } from '../lib/bridge';

export function useKeyboardCapture(): void {
  // Strict mode runs a mount effect twice; the capture starts once for as long as the user lives.
  const started = useRef(false);
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    invoke('initialize_keyboard_capture').catch((error: unknown) =>
      console.error('Failed to initialize keyboard capture:', error),
    );
  }, []);
}
