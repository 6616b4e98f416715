// The user's in-app notifications and their delivery preferences ("/api/notifications"). Its token
// getter answers nothing until the notification provider installs the session's current token.
import { ApiClient, ApiError, apiPath, sharedClient, type ClientOptions } from './client';

export interface Notification {
  id: string;
  type: string;
  title: string;
  body: string;
  read: boolean;
  created_at: string;
  data?: { direction?: string; [key: string]: unknown };
}

export interface NotificationPage {
  notifications: Notification[];
  unread_count: number;
  total: number;
}

export interface NotificationPreference {
  type: string;
  email: boolean;
  in_app: boolean;
}

// One channel changed: the type and only that channel.
export type PreferenceChange = { type: string } & ({ email: boolean } | { in_app: boolean });

export class NotificationsApiError extends ApiError {}

export class NotificationsClient extends ApiClient {
  constructor(options: ClientOptions = {}) {
    super(NotificationsApiError, options);
  }

  getNotifications(limit = 20, offset = 0): Promise<NotificationPage> {
    return this.call('GET', '/api/notifications', { query: { limit, offset } });
  }

  getUnreadCount(): Promise<{ count: number }> {
    return this.call('GET', '/api/notifications/unread-count');
  }

  // The service may answer the marks without a body.
  async markAsRead(id: string): Promise<void> {
    await this.call('POST', apiPath`/api/notifications/${id}/read`, { emptyOk: true });
  }

  async markAllAsRead(): Promise<void> {
    await this.call('POST', '/api/notifications/read-all', { emptyOk: true });
  }

  getPreferences(): Promise<{ preferences: NotificationPreference[] }> {
    return this.call('GET', '/api/notifications/preferences');
  }

  async updatePreferences(preferences: PreferenceChange[]): Promise<void> {
    await this.call('PUT', '/api/notifications/preferences', { body: { preferences }, emptyOk: true });
  }
}

// Its getter takes no options in the application; tests pass a base address.
export const getNotificationsClient = sharedClient((options) => new NotificationsClient(options));
