import { BrowserRouter } from 'react-router';
import { AppRoutes } from './AppRoutes';
import { ClipboardSignOutReset } from './components/ClipboardSignOutReset';
import { DmgCleanup } from './components/DmgCleanup';
import { ErrorBoundary } from './components/ErrorBoundary';
import { PageReloadedNotice } from './components/PageReloadedNotice';
import { SplashScreen } from './components/SplashScreen';
import { ToastDisplay } from './components/ToastDisplay';
import { DictationFailureNotice } from './pages/home/DictationFailureNotice';
import { TeamProvider } from './providers/TeamProvider';
import { AuthRequiredToast } from './components/gates/AuthRequiredToast';
import { AuthProvider } from './providers/AuthProvider';
import { CommunityProvider } from './providers/CommunityProvider';
import { NotificationProvider } from './providers/NotificationProvider';
import { OnboardingProvider } from './providers/OnboardingProvider';
import { RecordingProvider } from './providers/RecordingProvider';
import { ThemeProvider } from './providers/ThemeProvider';
import { UpdateProvider } from './providers/UpdateProvider';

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
                <DictationFailureNotice />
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
        <PageReloadedNotice />
      </ThemeProvider>
    </ErrorBoundary>
  );
}
