import { useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from '../../components/ui/Button';
import { Dialog, DialogContent, DialogTitle } from '../../components/ui/Dialog';
import type { Note } from '../../lib/db';

export interface NoteEditDialogProps {
  // The note being edited; the dialog is shown while there is one.
  note: Note | null;
  onClose: () => void;
  // Stores the text as typed; the page closes the dialog once the change is stored.
  onSave: (text: string) => Promise<void>;
}

// The webview lays out a text box's whole text when it is shown and again at every change, about a
// second per megabyte, and even text boxes kept off screen cost it a tenth of that. A note longer than
// this is therefore edited in sections of about this many characters: the section being edited is a
// text box, the others are shown as text, laid out only while on screen, and become the text box when
// clicked or reached with Tab.
export const SECTION_LENGTH = 50_000;

// The note cut into pieces that join back into it exactly: each ends just after the first line break
// at or past `size` characters, or at `size * 2` characters when no line break comes by then (never
// between the two halves of a surrogate pair).
export function splitIntoSections(text: string, size = SECTION_LENGTH): string[] {
  const sections: string[] = [];
  let start = 0;
  while (text.length - start > size) {
    const newline = text.indexOf('\n', start + size - 1);
    let end = newline >= 0 && newline < start + size * 2 ? newline + 1 : start + size * 2;
    const code = text.charCodeAt(end - 1);
    if (end < text.length && code >= 0xd800 && code <= 0xdbff) end -= 1;
    if (end >= text.length) break;
    sections.push(text.slice(start, end));
    start = end;
  }
  sections.push(text.slice(start));
  return sections;
}

const BOX_CLASS = 'w-full resize-none rounded-lg border border-input bg-background p-3 text-sm focus:border-brand-primary focus:outline-none';

export function NoteEditDialog({ note, onClose, onSave }: NoteEditDialogProps) {
  const { t } = useTranslation('notes');
  const [text, setText] = useState(note?.content ?? '');
  const [saving, setSaving] = useState(false);
  const long = note !== null && note.content.length > SECTION_LENGTH;
  // A long note's sections, changed in place as they are edited.
  const sections = useMemo(() => (note && long ? splitIntoSections(note.content) : []), [note, long]);
  const [blank, setBlank] = useState(false);

  useEffect(() => {
    setText(note && !long ? note.content : '');
    setSaving(false);
    setBlank(note !== null && !/\S/.test(note.content));
  }, [note, long]);

  const save = async () => {
    setSaving(true);
    try {
      await onSave(long ? sections.join('') : text);
    } finally {
      setSaving(false);
    }
  };

  return (
    <Dialog open={note !== null} onOpenChange={(open) => !open && onClose()}>
      <DialogContent aria-describedby={undefined} data-slot="note-edit-dialog">
        <DialogTitle>{t('modal.editTitle')}</DialogTitle>
        {long ? (
          <SectionedText
            key={note.id}
            sections={sections}
            onChange={() => setBlank(sections.every((section) => !/\S/.test(section)))}
          />
        ) : (
          <textarea
            rows={6}
            autoFocus
            value={text}
            onChange={(event) => setText(event.target.value)}
            className={BOX_CLASS}
          />
        )}
        <div className="flex justify-end gap-2">
          <Button variant="secondary" onClick={onClose}>
            {t('modal.buttons.cancel')}
          </Button>
          <Button loading={saving} disabled={long ? blank : !text.trim()} onClick={() => void save()}>
            {t('modal.buttons.save')}
          </Button>
        </div>
      </DialogContent>
    </Dialog>
  );
}

const SECTION_CLASS = 'block w-full resize-none overflow-hidden bg-transparent p-0 break-words whitespace-pre-wrap focus:outline-none';

// A long note in sections (see SECTION_LENGTH), in a box that looks like the text box of a short one.
// Each change is written into `sections` at once; the first section is the text box at the start,
// focused at once.
function SectionedText({ sections, onChange }: { sections: string[]; onChange: () => void }) {
  const [active, setActive] = useState(0);
  const caret = useRef<number | null>(null);
  const box = useRef<HTMLTextAreaElement | null>(null);

  // The text box is as tall as its text, so that the column reads as one text; a section that ends with
  // a line break leaves out the empty line after it, which the next section's first line stands for.
  // Measuring shrinks the box for a moment, so the column's scroll position is put back after it.
  const fit = () => {
    const el = box.current;
    const column = el?.parentElement;
    if (!el || !column) return;
    const top = column.scrollTop;
    el.style.height = 'auto';
    const line = parseFloat(getComputedStyle(el).lineHeight) || 0;
    const hidden = active < sections.length - 1 && el.value.endsWith('\n') ? line : 0;
    el.style.height = `${Math.max(line, el.scrollHeight - hidden)}px`;
    column.scrollTop = top;
  };

  useEffect(() => {
    const el = box.current;
    if (!el) return;
    fit();
    if (caret.current !== null) {
      el.focus();
      el.setSelectionRange(caret.current, caret.current);
      caret.current = null;
    }
  }, [active]);

  // The place clicked in a section shown as text becomes the caret's place in its text box.
  const clicked = (i: number, x: number, y: number) => {
    const range = document.caretRangeFromPoint?.(x, y);
    caret.current = range && range.startContainer.parentElement?.dataset.section === String(i) ? range.startOffset : 0;
  };

  return (
    <div data-slot="note-sections" className={`${BOX_CLASS} max-h-[60vh] overflow-y-auto focus-within:border-brand-primary`}>
      {sections.map((section, i) =>
        i === active ? (
          <textarea
            key={i}
            ref={box}
            rows={1}
            autoFocus
            defaultValue={section}
            onChange={(event) => {
              sections[i] = event.target.value;
              fit();
              onChange();
            }}
            className={SECTION_CLASS}
          />
        ) : (
          <div
            key={i}
            data-section={i}
            tabIndex={0}
            onMouseDown={(event) => clicked(i, event.clientX, event.clientY)}
            onFocus={() => {
              caret.current ??= 0;
              setActive(i);
            }}
            // Until first shown, a section counts as lines of about 70 characters.
            style={{ contentVisibility: 'auto', containIntrinsicSize: `auto ${Math.ceil(section.length / 70) * 1.25}rem` }}
            className={`${SECTION_CLASS} cursor-text`}
          >
            {section}
          </div>
        ),
      )}
    </div>
  );
}
