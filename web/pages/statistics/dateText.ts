// Dates as the statistics page writes them, with English month names whatever the interface
// language: "Mar 7", "Mar 7, 2025" and "March 2025".
const MONTHS = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September', 'October', 'November', 'December'];

export const shortDate = (date: Date) => `${MONTHS[date.getMonth()].slice(0, 3)} ${date.getDate()}`;
export const longDate = (date: Date) => `${shortDate(date)}, ${date.getFullYear()}`;
export const monthTitle = (month: Date) => `${MONTHS[month.getMonth()]} ${month.getFullYear()}`;

// The local date of a "YYYY-MM-DD" key.
export function dateOfKey(key: string): Date {
  const [year, month, day] = key.split('-').map(Number);
  return new Date(year, month - 1, day);
}

export const startOfDay = (date: Date) => new Date(date.getFullYear(), date.getMonth(), date.getDate());
export const endOfDay = (date: Date) => new Date(date.getFullYear(), date.getMonth(), date.getDate(), 23, 59, 59, 999);
export const sameDay = (a: Date | null, b: Date | null) => !!a && !!b && startOfDay(a).getTime() === startOfDay(b).getTime();
export const addMonths = (month: Date, count: number) => new Date(month.getFullYear(), month.getMonth() + count, 1);

// The days a month's grid shows: whole weeks from the Monday on or before its first day to the
// Sunday on or after its last.
export function calendarDays(month: Date): Date[] {
  const first = new Date(month.getFullYear(), month.getMonth(), 1);
  const last = new Date(month.getFullYear(), month.getMonth() + 1, 0);
  const lead = (first.getDay() + 6) % 7;
  const trail = (7 - last.getDay()) % 7;
  const count = lead + last.getDate() + trail;
  return Array.from({ length: count }, (_, i) => new Date(first.getFullYear(), first.getMonth(), 1 - lead + i));
}
