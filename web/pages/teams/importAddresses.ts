// Addresses read from a file the user picked for the invite dialog: text files split at line breaks
// and at ";", "," and tabs; spreadsheets through the spreadsheet reader, loaded the first time one is
// read, cell values only (the first sheet). A value counts when it holds both "@" and ".".
const looksLikeAddress = (value: string) => value.includes('@') && value.includes('.');

export function addressesFromText(text: string): string[] {
  const found: string[] = [];
  for (const line of text.split(/[\r\n]+/))
    for (const raw of line.split(/[;,\t]/)) {
      const value = raw.trim().replace(/^["']/, '').replace(/["']$/, '');
      if (looksLikeAddress(value)) found.push(value.toLowerCase());
    }
  return found;
}

export async function addressesFromSpreadsheet(bytes: ArrayBuffer): Promise<string[]> {
  const { read, utils } = await import('xlsx');
  // Cell values of the first sheet only: no formulas, styles or embedded objects are kept, and the
  // other sheets are not read.
  const book = read(bytes, { type: 'array', dense: true, sheets: 0, cellFormula: false, cellHTML: false, cellStyles: false });
  const sheet = book.Sheets[book.SheetNames[0]];
  if (!sheet) return [];
  const rows = utils.sheet_to_json<unknown[]>(sheet, { header: 1, raw: true, defval: '' });
  const found: string[] = [];
  for (const row of rows)
    for (const cell of row) {
      const value = String(cell ?? '').trim();
      if (looksLikeAddress(value)) found.push(value.toLowerCase());
    }
  return found;
}

export const isSpreadsheet = (name: string) => /\.(xlsx|xls)$/i.test(name);

// The rows after an import: the filled rows, then the file's new addresses (first appearance, not
// already among the rows in any case); `removed` is how many found addresses were left out.
export function mergeImported(rows: string[], found: string[]): { rows: string[]; removed: number } {
  const filled = rows.filter((row) => row.trim() !== '');
  const present = new Set(filled.map((row) => row.toLowerCase()));
  const added: string[] = [];
  for (const address of found)
    if (!present.has(address.toLowerCase())) {
      present.add(address.toLowerCase());
      added.push(address);
    }
  return { rows: [...filled, ...added], removed: found.length - added.length };
}
