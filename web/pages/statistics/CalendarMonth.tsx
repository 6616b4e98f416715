// One month of the range picker: weekday names and whole weeks from Monday to Sunday.
import { useTranslation } from 'react-i18next';
import { mergeClassNames } from '../../lib/mergeClassNames';
import { calendarDays, monthTitle, sameDay } from './dateText';
import { inRange } from './rangeSelection';

const WEEKDAYS = ['mon', 'tue', 'wed', 'thu', 'fri', 'sat', 'sun'];

export interface CalendarMonthProps {
  month: Date;
  start: Date | null;
  // The chosen end or, while the end is being chosen, the hovered day.
  end: Date | null;
  hoverEnabled: boolean;
  onHover: (day: Date | null) => void;
  onClick: (day: Date) => void;
}

export function CalendarMonth({ month, start, end, hoverEnabled, onHover, onClick }: CalendarMonthProps) {
  const { t } = useTranslation('statistics');
  return (
    <div className="flex-1" data-calendar-month={monthTitle(month)}>
      <p className="mb-2 text-center text-sm font-medium">{monthTitle(month)}</p>
      <div className="grid grid-cols-7 gap-y-1 text-center">
        {WEEKDAYS.map((day) => (
          <span key={day} className="py-1 text-xs text-muted-foreground">
            {t(`picker.${day}`)}
          </span>
        ))}
        {calendarDays(month).map((day) => {
          const outside = day.getMonth() !== month.getMonth();
          const edge = sameDay(day, start) || sameDay(day, end);
          const within = inRange(day, start, end);
          return (
            <button
              key={day.getTime()}
              type="button"
              data-day={`${day.getFullYear()}-${day.getMonth() + 1}-${day.getDate()}`}
              data-outside={outside || undefined}
              data-in-range={within || undefined}
              data-edge={edge || undefined}
              className={mergeClassNames(
                'mx-auto h-9 w-9 cursor-pointer text-sm',
                edge
                  ? 'rounded-full bg-brand-primary text-white'
                  : within
                    ? 'rounded-none bg-brand-primary/10'
                    : 'rounded-full hover:bg-muted',
                outside && !edge && 'text-muted-foreground/30',
              )}
              onMouseEnter={() => hoverEnabled && onHover(day)}
              onMouseLeave={() => hoverEnabled && onHover(null)}
              onClick={() => onClick(day)}
            >
              {day.getDate()}
            </button>
          );
        })}
      </div>
    </div>
  );
}
