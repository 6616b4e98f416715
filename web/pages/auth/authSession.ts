// What the sign-in pages hand one another through the web view's session storage.
export const AUTH_EMAIL_KEY = 'auth_email';
export const EMAIL_SEND_FAILED_KEY = 'email_send_failed';

export const readAuthEmail = () => sessionStorage.getItem(AUTH_EMAIL_KEY);
export const writeAuthEmail = (email: string) => sessionStorage.setItem(AUTH_EMAIL_KEY, email);
export const forgetAuthEmail = () => sessionStorage.removeItem(AUTH_EMAIL_KEY);
