import { CircleCheck } from 'lucide-react';
import { NotificationPill } from './NotificationPill';

export function MicrophonePill({ deviceName }: { deviceName: string }) {
  return (
    <NotificationPill testId="microphone-pill" icon={<CircleCheck className="h-4 w-4 text-green-500" />}>
      <span className="max-w-[200px] truncate text-xs">{deviceName}</span>
    </NotificationPill>
  );
}
