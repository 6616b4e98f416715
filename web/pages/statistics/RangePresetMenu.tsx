// The range button with its list of presets and the custom range dialog.
import { ChevronDown } from 'lucide-react';
import { useCallback, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { mergeClassNames } from '../../lib/mergeClassNames';
import { DateRangeDialog } from './DateRangeDialog';
import { shortDate } from './dateText';
import { MENU_BUTTON, MENU_LIST, MENU_SEPARATOR, MenuEntry } from './menuParts';
import { RANGE_PRESETS, getRangePreset, type DateRange, type RangePresetId } from './rangePresets';
import { useDismiss } from './useDismiss';

export interface RangePresetMenuProps {
  presetId: RangePresetId;
  range: DateRange;
  onChange: (presetId: RangePresetId, range: DateRange) => void;
  userCreatedAt?: Date | string | null;
}

export function RangePresetMenu({ presetId, range, onChange, userCreatedAt }: RangePresetMenuProps) {
  const { t } = useTranslation('statistics');
  const [open, setOpen] = useState(false);
  const [dialogOpen, setDialogOpen] = useState(false);
  const menu = useRef<HTMLDivElement>(null);
  const close = useCallback(() => setOpen(false), []);
  useDismiss(menu, open, close, { escape: true });

  const label =
    presetId === 'custom' ? `${shortDate(range.start)} – ${shortDate(range.end)}` : t(getRangePreset(presetId).labelKey);
  const item = (id: RangePresetId, onSelect: () => void) => (
    <MenuEntry key={id} label={t(getRangePreset(id).labelKey)} current={id === presetId} onSelect={onSelect} />
  );

  return (
    <div ref={menu} className="relative" data-range-menu>
      <button type="button" className={MENU_BUTTON} aria-haspopup="menu" aria-expanded={open} onClick={() => setOpen((was) => !was)}>
        <span>{label}</span>
        <ChevronDown className="h-4 w-4" aria-hidden="true" />
      </button>
      {open && (
        <div role="menu" className={mergeClassNames(MENU_LIST, 'right-0')}>
          {RANGE_PRESETS.filter((p) => p.id !== 'custom').map((preset) =>
            item(preset.id, () => {
              onChange(preset.id, preset.build(new Date(), userCreatedAt));
              setOpen(false);
            }),
          )}
          <div className={MENU_SEPARATOR} role="separator" />
          {item('custom', () => {
            setOpen(false);
            setDialogOpen(true);
          })}
        </div>
      )}
      {dialogOpen && (
        <DateRangeDialog
          initialRange={range}
          onCancel={() => setDialogOpen(false)}
          onApply={(chosen) => {
            onChange('custom', chosen);
            setDialogOpen(false);
          }}
        />
      )}
    </div>
  );
}
