// Fixed at build time.

// Where the help page sends users for support.
export const SUPPORT_EMAIL = 'support@voxlane.app';
