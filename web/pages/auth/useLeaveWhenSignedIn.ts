import { useEffect } from 'react';
import { useNavigate } from 'react-router';
import { useAuth } from '../../providers/AuthProvider';

// Goes to "/" whenever the session is signed in (with a verified address when asked) while the
// page is shown. `hold` keeps the page while its own request decides where to go next: a
// registration signs in with an unverified address and goes on to the code page itself.
export function useLeaveWhenSignedIn({ verified = false, hold = false }: { verified?: boolean; hold?: boolean } = {}) {
  const { status, isEmailVerified } = useAuth();
  const navigate = useNavigate();
  useEffect(() => {
    if (!hold && status === 'authenticated' && (!verified || isEmailVerified)) navigate('/');
  }, [status, isEmailVerified, verified, hold, navigate]);
}
