import { Check, ChevronDown } from 'lucide-react';
import { DropdownMenu as MenuPrimitive } from 'radix-ui';
import { useState } from 'react';
import type { MicrophoneDevice } from '../../lib/audio/capture';
import { mergeClassNames } from '../../lib/mergeClassNames';
import { DropdownMenuContent, DropdownMenuItem } from '../ui/DropdownMenu';

export interface MicrophonePickerProps {
  devices: MicrophoneDevice[];
  // Empty for none.
  selectedDeviceId: string;
  onChange: (deviceId: string) => void;
  defaultLabel: string;
}

// The input device as a menu of the devices the native side lists.
export function MicrophonePicker({ devices, selectedDeviceId, onChange, defaultLabel }: MicrophonePickerProps) {
  const [open, setOpen] = useState(false);
  const selected = devices.find((device) => device.deviceId === selectedDeviceId);
  const shown = selected ? (selected.isDefault ? `${selected.label} ${defaultLabel}` : selected.label) : defaultLabel;

  return (
    <MenuPrimitive.Root open={open} onOpenChange={setOpen} modal={false}>
      <MenuPrimitive.Trigger
        data-testid="microphone-picker"
        className="inline-flex cursor-pointer items-center gap-2 rounded-lg border border-border bg-background px-3 py-1.5 text-sm hover:bg-muted"
      >
        <span className="max-w-[224px] truncate">{shown}</span>
        <ChevronDown className={mergeClassNames('h-4 w-4 shrink-0 transition-transform', open && 'rotate-180')} aria-hidden="true" />
      </MenuPrimitive.Trigger>
      <DropdownMenuContent align="end" className="max-h-[240px] w-[288px] overflow-y-auto">
        {devices.map((device) => (
          <DropdownMenuItem
            key={device.deviceId}
            data-device={device.deviceId}
            onSelect={() => {
              onChange(device.deviceId);
              setOpen(false);
            }}
            className="gap-2"
          >
            {device.deviceId === selectedDeviceId ? (
              <Check className="h-4 w-4 shrink-0" aria-hidden="true" />
            ) : (
              <span className="w-4 shrink-0" aria-hidden="true" />
            )}
            <span className="truncate">{device.isDefault ? `${device.label} ${defaultLabel}` : device.label}</span>
          </DropdownMenuItem>
        ))}
      </DropdownMenuContent>
    </MenuPrimitive.Root>
  );
}
