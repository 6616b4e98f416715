// What runs while the signed-in application is shown: the keyboard capture's start and auto-learn.
import type { ReactNode } from 'react';
import { Outlet } from 'react-router';
import { AutoLearnBridge } from '../../lib/autoLearn/AutoLearnBridge';
import { useKeyboardCapture } from '../../providers/useKeyboardCapture';

export function KeyboardCaptureInitializer({ children }: { children: ReactNode }) {
  useKeyboardCapture();
  return <>{children}</>;
}

// The former name of the auto-learn frame.
export const AutoLearnInitializer = AutoLearnBridge;

export function AppInitializers() {
  return (
    <KeyboardCaptureInitializer>
      <AutoLearnBridge>
        <Outlet />
      </AutoLearnBridge>
    </KeyboardCaptureInitializer>
  );
}
