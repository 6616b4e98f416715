import { BrowserRouter } from 'react-router';
import { AppRoutes } from './AppRoutes';
import { ClipboardSignOutReset } from './components/ClipboardSignOutReset';
import { ErrorBoundary } from './components/ErrorBoundary';
import { ToastDisplay } from './components/ToastDisplay';
import {
  DmgCleanup,
  NotificationProvider,
  RecordingProvider,
  SplashScreen,
  TeamProvider,
  UpdateProvider,
} from './placeholders';
import { AuthRequiredToast } from './components/gates/AuthRequiredToast';
import { AuthProvider } from './providers/AuthProvider';
import { CommunityProvider } from './providers/CommunityProvider';
import { OnboardingProvider } from './providers/OnboardingProvider';
import { ThemeProvider } from './providers/ThemeProvider';

// A provider may use only the providers above it.
export function App() {
  return (
    <ErrorBoundary>
      <ThemeProvider>
        <DmgCleanup />
        <SplashScreen>
          <UpdateProvider>
            <BrowserRouter>
              <AuthProvider>
                <AuthRequiredToast />
                <ClipboardSignOutReset />
                <OnboardingProvider>
                  <TeamProvider>
                    <CommunityProvider>
                      <RecordingProvider>
                        <NotificationProvider>
                          <AppRoutes />
                        </NotificationProvider>
                      </RecordingProvider>
                    </CommunityProvider>
                  </TeamProvider>
                </OnboardingProvider>
              </AuthProvider>
            </BrowserRouter>
          </UpdateProvider>
        </SplashScreen>
        <ToastDisplay />
      </ThemeProvider>
    </ErrorBoundary>
  );
}
