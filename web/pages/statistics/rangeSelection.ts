// The date-range picker's selection: a start day, an end day and the day under the pointer while the
// end is still open.
export interface RangeSelection {
  start: Date | null;
  end: Date | null;
  hovered: Date | null;
}

// A press on `day`: with both ends set it starts again from that day; with only a start, a day
// before it becomes the new start and the start day or a later one becomes the end.
export function pressDay(selection: RangeSelection, day: Date): RangeSelection {
  const { start, end } = selection;
  if (!start || end) return { start: day, end: null, hovered: null };
  if (day.getTime() < start.getTime()) return { start: day, end: null, hovered: null };
  return { start, end: day, hovered: null };
}

// Whether `day` lies from the start to `end` (the chosen end, else the hovered day, else the start).
export function inRange(day: Date, start: Date | null, end: Date | null): boolean {
  if (!start) return false;
  const last = end ?? start;
  return day.getTime() >= start.getTime() && day.getTime() <= last.getTime();
}
