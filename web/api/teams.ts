// The "/api/teams" family: the user's team, its members and roles, the invitations a team sends and
// those addressed to the user, leaving, and the team's figures. The team is named in the path, never
// by the X-Team-ID header. The team provider gives the shared instance its token getter; the
// start-up configuration leaves it alone.
import { API_BASE_URL, ApiClient, ApiError, sharedClient, type ClientOptions, type TokenGetter } from './client';
import { platformFetch } from './platformFetch';

export type TeamRole = 'owner' | 'admin' | 'member';

export interface Team {
  id: string;
  name: string;
  created_at: string;
}

export interface TeamStatus {
  team: Team | null;
  role: TeamRole | string;
}

export interface TeamMember {
  id: string;
  user_id: string;
  email: string;
  role: TeamRole | string;
}

export interface TeamInvitation {
  id: string;
  email: string;
}

export interface PendingInvitation {
  token: string;
  team_name: string;
  inviter_name?: string;
}

export interface InvitationInfo {
  team_name: string;
  inviter_name?: string;
  email: string;
  status: string;
  is_expired: boolean;
  expires_at?: string;
}

export interface MemberStats {
  user_id: string;
  name?: string;
  email?: string;
  words_month: number;
  dictations_month: number;
}

export interface TeamStats {
  member_count: number;
  active_members_week: number;
  total_dictations_month: number;
  total_words_month: number;
  member_stats?: MemberStats[];
  by_day?: { date: string; words: number; dictations: number }[];
}

export interface StatsPeriod {
  startDate?: Date | string;
  endDate?: Date | string;
}

export class TeamsApiError extends ApiError {}

const periodBound = (bound: Date | string) => (bound instanceof Date ? bound.toISOString() : bound);

// "?start_date=..&end_date=.." for the bounds given (a date as ISO-8601 UTC text), "" for neither.
function statsQuery(period: StatsPeriod): string {
  const query = new URLSearchParams();
  if (period.startDate !== undefined) query.set('start_date', periodBound(period.startDate));
  if (period.endDate !== undefined) query.set('end_date', periodBound(period.endDate));
  return query.size > 0 ? `?${query}` : '';
}

// Ids and tokens go into the path as one segment each. Encoding keeps "/", "?" and "#" inside the
// segment, but a segment that is only "." or ".." (encoded or not) is a dot segment to every URL
// parser and would climb to another resource with the bearer token; no id or token is one.
export function teamsSegment(value: string): string {
  const encoded = encodeURIComponent(value);
  if (/^(\.|%2e){1,2}$/i.test(encoded)) throw new Error(`Not a valid identifier: "${value}"`);
  return encoded;
}

function teamsPath(strings: TemplateStringsArray, ...values: string[]): string {
  return strings.reduce((path, part, i) => path + part + (i < values.length ? teamsSegment(values[i]) : ''), '');
}

// The common request form: content type, bearer, client header, one repeat after a shared refresh.
export class TeamsClient extends ApiClient {
  constructor(options: ClientOptions = {}) {
    super(TeamsApiError, options);
  }

  getTeamStatus(): Promise<TeamStatus> {
    return this.call('GET', '/api/teams');
  }

  checkTeamName(name: string): Promise<{ available: boolean; suggested_slug: string }> {
    return this.call('POST', '/api/teams/check-name', { body: { name } });
  }

  createTeam(name: string): Promise<Team> {
    return this.call('POST', '/api/teams', { body: { name } });
  }

  async updateTeam(teamId: string, fields: Partial<Pick<Team, 'name'>>): Promise<unknown> {
    return this.call('PUT', teamsPath`/api/teams/${teamId}`, { body: fields });
  }

  async deleteTeam(teamId: string): Promise<unknown> {
    return this.call('DELETE', teamsPath`/api/teams/${teamId}`);
  }

  async listMembers(teamId: string): Promise<TeamMember[]> {
    return this.call('GET', teamsPath`/api/teams/${teamId}/members`);
  }

  async updateMemberRole(teamId: string, memberId: string, role: string): Promise<unknown> {
    return this.call('PUT', teamsPath`/api/teams/${teamId}/members/${memberId}`, { body: { role } });
  }

  async removeMember(teamId: string, memberId: string): Promise<unknown> {
    return this.call('DELETE', teamsPath`/api/teams/${teamId}/members/${memberId}`);
  }

  async leaveTeamAndBlock(teamId: string): Promise<unknown> {
    return this.call('POST', teamsPath`/api/teams/${teamId}/leave/block`);
  }

  async sendInvitations(
    teamId: string,
    emails: string[],
    role = 'member',
  ): Promise<{ sent_count: number; failed_emails: string[] }> {
    return this.call('POST', teamsPath`/api/teams/${teamId}/invitations`, { body: { emails, role } });
  }

  async listInvitations(teamId: string): Promise<{ invitations: TeamInvitation[] }> {
    return this.call('GET', teamsPath`/api/teams/${teamId}/invitations`);
  }

  async cancelInvitation(teamId: string, invitationId: string): Promise<unknown> {
    return this.call('DELETE', teamsPath`/api/teams/${teamId}/invitations/${invitationId}`);
  }

  // Public: sent with no headers at all, so a signed-in user's bearer never travels with it.
  async getInvitationInfo(token: string): Promise<InvitationInfo> {
    const path = teamsPath`/api/teams/invitations/${token}/info`;
    return this.handleResponse<InvitationInfo>(await platformFetch(`${this.baseUrl}${path}`, { method: 'GET' }));
  }

  async acceptInvitation(token: string): Promise<{ team: Team }> {
    return this.call('POST', teamsPath`/api/teams/invitations/${token}/accept`);
  }

  getMyInvitations(): Promise<PendingInvitation[]> {
    return this.call('GET', '/api/teams/invitations/mine');
  }

  async declineInvitation(token: string): Promise<unknown> {
    return this.call('POST', teamsPath`/api/teams/invitations/${token}/decline`);
  }

  // Without a period the service's own (the current month's); the statistics page asks for its range.
  async getTeamStats(teamId: string, period: StatsPeriod = {}): Promise<TeamStats> {
    return this.call('GET', `${teamsPath`/api/teams/${teamId}/stats`}${statsQuery(period)}`);
  }
}

export const getTeamsClient = sharedClient((options) => new TeamsClient(options));

// The statistics page's own instance: the build's fixed API address, only the content type and the
// bearer, each call sent once (a 401 fails at once), and the figures of an optional period.
export class PlainTeamsClient {
  readonly baseUrl: string;
  private getAccessToken: TokenGetter;

  constructor(options: { baseUrl?: string; getAccessToken?: TokenGetter } = {}) {
    this.baseUrl = options.baseUrl ?? API_BASE_URL;
    this.getAccessToken = options.getAccessToken ?? (async () => null);
  }

  setTokenGetter(getter: TokenGetter) {
    this.getAccessToken = getter;
  }

  async getTeamStats(teamId: string, period: StatsPeriod = {}): Promise<TeamStats> {
    const search = statsQuery(period);
    const headers: Record<string, string> = { 'Content-Type': 'application/json' };
    const token = await this.getAccessToken();
    if (token) headers.Authorization = `Bearer ${token}`;
    const response = await platformFetch(`${this.baseUrl}${teamsPath`/api/teams/${teamId}/stats`}${search}`, {
      method: 'GET',
      headers,
    });
    // The shared answer reading, with no refresh around it.
    return new TeamsClient({ baseUrl: this.baseUrl }).handleResponse<TeamStats>(response);
  }
}
