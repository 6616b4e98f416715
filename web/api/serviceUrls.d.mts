export declare const RELEASE_API_BASE_URL: string;
export declare function serviceUrls(configured?: string): { api: string; ws: string };
