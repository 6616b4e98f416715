// The custom range dialog: two months side by side, a start and an end chosen by pressing days.
import { ChevronLeft, ChevronRight, X } from 'lucide-react';
import { useEffect, useState } from 'react';
import { createPortal } from 'react-dom';
import { useTranslation } from 'react-i18next';
import { Button } from '../../components/ui/Button';
import { CalendarMonth } from './CalendarMonth';
import { addMonths, endOfDay, longDate, startOfDay } from './dateText';
import type { DateRange } from './rangePresets';
import { pressDay, type RangeSelection } from './rangeSelection';

export interface DateRangeDialogProps {
  initialRange: DateRange;
  onCancel: () => void;
  onApply: (range: DateRange) => void;
}

export function DateRangeDialog({ initialRange, onCancel, onApply }: DateRangeDialogProps) {
  const { t } = useTranslation('statistics');
  const [month, setMonth] = useState(() => addMonths(initialRange.start, 0));
  const [selection, setSelection] = useState<RangeSelection>(() => ({
    start: startOfDay(initialRange.start),
    end: startOfDay(initialRange.end),
    hovered: null,
  }));
  const { start, end, hovered } = selection;
  const choosingEnd = !!start && !end;

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onCancel();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [onCancel]);

  const grid = (shown: Date) => (
    <CalendarMonth
      month={shown}
      start={start}
      end={end ?? hovered}
      hoverEnabled={choosingEnd}
      onHover={(day) => choosingEnd && setSelection((held) => ({ ...held, hovered: day }))}
      onClick={(day) => setSelection((held) => pressDay(held, day))}
    />
  );

  return createPortal(
    <div className="fixed inset-0 z-[100] flex items-center justify-center p-4">
      <div className="absolute inset-0 bg-black/50 backdrop-blur-sm" data-backdrop data-modal-dim="" onClick={onCancel} />
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby="date-range-title"
        className="relative w-full max-w-[42rem] rounded-xl bg-card p-6 text-card-foreground shadow-lg"
      >
        <button
          type="button"
          aria-label={t('picker.close')}
          className="absolute top-4 right-4 cursor-pointer rounded-md p-1 opacity-70 hover:opacity-100"
          onClick={onCancel}
        >
          <X className="h-4 w-4" aria-hidden="true" />
        </button>
        <div className="mb-4 flex items-center justify-between pr-8">
          <button type="button" aria-label={t('picker.prevMonth')} className="cursor-pointer rounded-md p-1 hover:bg-muted" onClick={() => setMonth((m) => addMonths(m, -1))}>
            <ChevronLeft className="h-4 w-4" aria-hidden="true" />
          </button>
          <h2 id="date-range-title" className="text-base font-semibold">
            {t('picker.title')}
          </h2>
          <button type="button" aria-label={t('picker.nextMonth')} className="cursor-pointer rounded-md p-1 hover:bg-muted" onClick={() => setMonth((m) => addMonths(m, 1))}>
            <ChevronRight className="h-4 w-4" aria-hidden="true" />
          </button>
        </div>
        <div className="flex flex-col gap-6 sm:flex-row">
          {grid(month)}
          {grid(addMonths(month, 1))}
        </div>
        <div className="mt-6 flex flex-wrap items-center justify-between gap-3">
          <p className="text-sm text-muted-foreground" data-picker-summary>
            {start && end ? `${longDate(start)} – ${longDate(end)}` : start ? t('picker.selectEnd') : ''}
          </p>
          <div className="flex gap-2">
            <Button variant="ghost" onClick={onCancel}>
              {t('picker.cancel')}
            </Button>
            <Button disabled={!start || !end} onClick={() => start && end && onApply({ start: startOfDay(start), end: endOfDay(end) })}>
              {t('picker.apply')}
            </Button>
          </div>
        </div>
      </div>
    </div>,
    document.body,
  );
}
