// The public rankings of dictation users ("/api/community"). Its only user, the community provider,
// gives it its token getter; the start-up configuration leaves it alone.
import { ApiClient, ApiError, apiPath, sharedClient, type ClientOptions } from './client';
import { platformFetch } from './platformFetch';
import { anyDetailOrBody } from './details';

export interface CommunityProfile {
  id: string;
  username: string;
  image?: string;
  position?: number;
  total_words: number;
  avg_wpm: number;
  ranking_score: number;
  previous_position?: number;
  [key: string]: unknown;
}

export interface RankingEntry {
  id: string;
  position: number;
  username: string;
  image?: string;
  total_words: number;
  avg_wpm: number;
  liked_by_user: boolean;
  likes_received: number;
  [key: string]: unknown;
}

export interface RankingsResponse {
  rankings: RankingEntry[];
  user_position?: number | null;
  user_entry?: RankingEntry;
}

export interface SyncStatsResponse {
  total_words?: number;
  new_position: number;
  ranking_score: number;
}

export class CommunityApiError extends ApiError {}

export class CommunityClient extends ApiClient {
  constructor(options: ClientOptions = {}) {
    super(CommunityApiError, options);
  }

  protected override errorDetail(response: Response): Promise<string> {
    return anyDetailOrBody(response);
  }

  // Null for a non-member (any answered status but 200); no refresh and no retry.
  async getProfile(): Promise<CommunityProfile | null> {
    const response = await platformFetch(`${this.baseUrl}/api/community/profile`, {
      method: 'GET',
      headers: await this.getHeaders(),
    });
    return response.status === 200 ? ((await response.json()) as CommunityProfile) : null;
  }

  joinCommunity(username: string): Promise<{ profile: CommunityProfile }> {
    return this.call('POST', '/api/community/join', { body: { username } });
  }

  checkUsername(username: string): Promise<{ available: boolean }> {
    return this.call('GET', apiPath`/api/community/check-username/${username}`);
  }

  getRankings(): Promise<RankingsResponse> {
    return this.call('GET', '/api/community/rankings');
  }

  toggleLike(entryId: string): Promise<{ liked: boolean; total_likes: number }> {
    return this.call('POST', apiPath`/api/community/like/${entryId}`);
  }

  syncStats(totalWords: number, avgWpm: number): Promise<SyncStatsResponse> {
    return this.call('POST', '/api/community/sync-stats', { body: { total_words: totalWords, avg_wpm: avgWpm } });
  }

  checkPositionChange(): Promise<unknown> {
    return this.call('GET', '/api/community/position-change');
  }

  // Only the bearer header: the form brings its own multipart type, and the picture upload carries
  // no client identification. The form is built anew for a repeat after a refresh.
  uploadImage(file: Blob, fileName = 'profile.jpg'): Promise<{ image_url: string }> {
    return this.request(async () => {
      const headers: Record<string, string> = {};
      const token = await this.getAccessToken();
      if (token) headers.Authorization = `Bearer ${token}`;
      const form = new FormData();
      form.append('file', file, fileName);
      return platformFetch(`${this.baseUrl}/api/community/upload-image`, { method: 'POST', headers, body: form });
    });
  }
}

export const getCommunityClient = sharedClient((options) => new CommunityClient(options));
