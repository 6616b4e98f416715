import { Toaster } from 'sonner';
import { useTheme } from '../providers/ThemeProvider';

// The main window's one display of toasts, raised anywhere with sonner's `toast`.
export function ToastDisplay() {
  const { resolvedTheme } = useTheme();
  return <Toaster theme={resolvedTheme} position="bottom-right" richColors closeButton />;
}
