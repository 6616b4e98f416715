// Written by the build (vite.config.ts) from the service address the native build names.
declare const __VOXLANE_API_BASE_URL__: string;
declare const __VOXLANE_WS_BASE_URL__: string;
