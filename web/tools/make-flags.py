#!/usr/bin/python3
"""Writes the small flag pictures of the language lists into web/public/images/flags/.

    /usr/bin/python3 web/tools/make-flags.py [output folder]

Made from Debian's iso-flags-png-320x240 (apt-get install iso-flags-png-320x240 python3-gi
gir1.2-gdkpixbuf-2.0), scaled to 48x36: twice the 24 pixels the lists show, so they stay sharp on
a doubled screen. The files are committed; run this again only when a flag is added to the
dictation languages or the interface languages.
"""
import re
import sys
from pathlib import Path

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402

SOURCE = Path("/usr/share/iso-flags-png-320x240")
WIDTH, HEIGHT = 48, 36
WEB = Path(__file__).resolve().parent.parent
# The interface-language picker's flags (English, German, Portuguese and Brazilian Portuguese).
INTERFACE_FLAGS = ["GB", "DE", "PT", "BR"]


def flag_codes():
    table = (WEB / "lib" / "dictationLanguages.ts").read_text(encoding="utf-8")
    codes = re.findall(r"flag: '([A-Z]{2})'", table)
    return sorted(set(codes) | set(INTERFACE_FLAGS))


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else WEB / "public" / "images" / "flags"
    out.mkdir(parents=True, exist_ok=True)
    for code in flag_codes():
        source = SOURCE / f"{code.lower()}.png"
        picture = GdkPixbuf.Pixbuf.new_from_file(str(source))
        small = picture.scale_simple(WIDTH, HEIGHT, GdkPixbuf.InterpType.HYPER)
        small.savev(str(out / f"{code.lower()}.png"), "png", ["compression"], ["9"])
    print(f"wrote {len(flag_codes())} flags to {out}")


if __name__ == "__main__":
    main()
