// The user's dictionary ("/api/dictionary", with automatic learning) and snippets ("/api/snippets").
import {
  ApiClient,
  ApiError,
  apiPath,
  registerStoredTokenClient,
  sharedClient,
  type ClientOptions,
} from './client';
import { queryOf } from './details';

export interface DictionaryEntry {
  id: string;
  word: string;
  replacement: string | null;
  category: string;
  source: string;
  usage_count: number;
}

export interface Snippet {
  id: string;
  trigger: string;
  expansion: string;
  usage_count: number;
}

export interface ListQuery {
  tab?: 'all' | 'personal' | 'shared' | string;
  search?: string;
  limit?: number;
  offset?: number;
  teamId?: string;
}

export interface DictionaryEntryCreate {
  word: string;
  replacement: string | null;
  category: string;
  share_with_team: boolean;
}

export type DictionaryEntryUpdate = Omit<DictionaryEntryCreate, 'share_with_team'>;

export interface LearnRequest {
  original_word: string;
  corrected_word: string;
  confidence: number;
  transcription_id?: string;
}

export interface LearnResponse {
  learned: boolean;
  message: string;
  entry_id?: string;
}

export interface SnippetCreate {
  trigger: string;
  expansion: string;
  share_with_team: boolean;
}

export type SnippetUpdate = Omit<SnippetCreate, 'share_with_team'>;

const listQuery = ({ tab, search, limit, offset }: ListQuery) => queryOf({ tab, search, limit, offset });

export class DictionaryApiError extends ApiError {}
export class SnippetsApiError extends ApiError {}

export class DictionaryClient extends ApiClient {
  constructor(options: ClientOptions = {}) {
    super(DictionaryApiError, options);
  }

  listEntries(options: ListQuery = {}): Promise<{ entries: DictionaryEntry[]; total: number }> {
    return this.call('GET', '/api/dictionary', { query: listQuery(options), teamId: options.teamId });
  }

  createEntry(entry: DictionaryEntryCreate, teamId?: string): Promise<unknown> {
    return this.call('POST', '/api/dictionary', { body: entry, teamId });
  }

  getEntry(id: string): Promise<DictionaryEntry> {
    return this.call('GET', apiPath`/api/dictionary/${id}`);
  }

  updateEntry(id: string, changes: DictionaryEntryUpdate, teamId?: string): Promise<unknown> {
    return this.call('PUT', apiPath`/api/dictionary/${id}`, { body: changes, teamId });
  }

  deleteEntry(id: string): Promise<unknown> {
    return this.call('DELETE', apiPath`/api/dictionary/${id}`, { emptyOk: true });
  }

  learnFromCorrection(request: LearnRequest): Promise<LearnResponse> {
    return this.call('POST', '/api/dictionary/learn', { body: request });
  }

  undoLearnedWord(id: string): Promise<unknown> {
    return this.call('POST', apiPath`/api/dictionary/undo/${id}`);
  }
}

export class SnippetsClient extends ApiClient {
  constructor(options: ClientOptions = {}) {
    super(SnippetsApiError, options);
  }

  listSnippets(options: ListQuery = {}): Promise<{ snippets: Snippet[]; total: number }> {
    return this.call('GET', '/api/snippets', { query: listQuery(options), teamId: options.teamId });
  }

  createSnippet(snippet: SnippetCreate, teamId?: string): Promise<unknown> {
    return this.call('POST', '/api/snippets', { body: snippet, teamId });
  }

  getSnippet(id: string): Promise<Snippet> {
    return this.call('GET', apiPath`/api/snippets/${id}`);
  }

  updateSnippet(id: string, changes: SnippetUpdate): Promise<unknown> {
    return this.call('PUT', apiPath`/api/snippets/${id}`, { body: changes });
  }

  deleteSnippet(id: string): Promise<unknown> {
    return this.call('DELETE', apiPath`/api/snippets/${id}`, { emptyOk: true });
  }
}

export const getDictionaryClient = sharedClient((options) => new DictionaryClient(options));
export const getSnippetsClient = sharedClient((options) => new SnippetsClient(options));
registerStoredTokenClient(() => getDictionaryClient());
registerStoredTokenClient(() => getSnippetsClient());
