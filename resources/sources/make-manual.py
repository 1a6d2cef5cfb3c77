#!/usr/bin/env python3
"""Writes the PDF manual from its text source: a small, valid PDF 1.4 with the standard
Helvetica fonts, word-wrapped, so that no document tool is needed to rebuild it.

Usage: make-manual.py SOURCE.txt OUTPUT.pdf
Lines starting with "# " are the title, "## " a heading, blank lines end a paragraph; a line
indented by four spaces is set as it is, in a fixed-width font (shell sessions, file examples)."""

import sys

PAGE_W, PAGE_H = 595, 842  # A4 in points
MARGIN = 64
SIZES = {"title": 22, "heading": 14, "body": 11, "code": 9}
FONTS = {"title": "F2", "heading": "F2", "body": "F1", "code": "F3"}


def text_width(text, size):
    # Helvetica averages about half an em per character; good enough for wrapping.
    return len(text) * size * 0.5


def wrap(text, size, width):
    words, lines, line = text.split(), [], ""
    for w in words:
        candidate = (line + " " + w).strip()
        if text_width(candidate, size) > width and line:
            lines.append(line)
            line = w
        else:
            line = candidate
    if line:
        lines.append(line)
    return lines


def escape(text):
    return text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")


def blocks(source):
    para = []
    for raw in source.splitlines():
        line = raw.strip()
        if raw.startswith("    ") and line:
            if para:
                yield "body", " ".join(para)
                para = []
            yield "code", raw[4:]
            continue
        if not line:
            if para:
                yield "body", " ".join(para)
                para = []
        elif line.startswith("## "):
            if para:
                yield "body", " ".join(para)
                para = []
            yield "heading", line[3:]
        elif line.startswith("# "):
            yield "title", line[2:]
        else:
            para.append(line)
    if para:
        yield "body", " ".join(para)


def layout(source):
    pages, ops, y = [], [], PAGE_H - MARGIN
    for kind, text in blocks(source):
        size = SIZES[kind]
        lead = size * 1.4
        # Fixed-width lines keep their spaces and are never wrapped.
        lines = [text] if kind == "code" else wrap(text, size, PAGE_W - 2 * MARGIN)
        lead = size * 1.25 if kind == "code" else lead
        if kind not in ("title", "code"):
            y -= size * 0.6
        for line in lines:
            if y - lead < MARGIN:
                pages.append(ops)
                ops, y = [], PAGE_H - MARGIN
            y -= lead
            ops.append(f"BT /{FONTS[kind]} {size} Tf {MARGIN} {y:.1f} Td ({escape(line)}) Tj ET")
    pages.append(ops)
    return pages


def build(pages):
    objects = []  # bodies, object number = index + 1

    def add(body):
        objects.append(body)
        return len(objects)

    catalog = add(None)
    pages_obj = add(None)
    f1 = add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
    f2 = add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>")
    f3 = add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>")
    kids = []
    for ops in pages:
        stream = "\n".join(ops).encode("latin-1")
        content = add(b"<< /Length %d >>\nstream\n" % len(stream) + stream + b"\nendstream")
        page = add(
            (
                f"<< /Type /Page /Parent {pages_obj} 0 R /MediaBox [0 0 {PAGE_W} {PAGE_H}] "
                f"/Resources << /Font << /F1 {f1} 0 R /F2 {f2} 0 R /F3 {f3} 0 R >> >> /Contents {content} 0 R >>"
            ).encode()
        )
        kids.append(page)
    objects[catalog - 1] = f"<< /Type /Catalog /Pages {pages_obj} 0 R >>".encode()
    objects[pages_obj - 1] = (
        f"<< /Type /Pages /Kids [{' '.join(f'{k} 0 R' for k in kids)}] /Count {len(kids)} >>".encode()
    )
    info = add(b"<< /Title (Corvid Deck Control Panel - User Manual) /Producer (make-manual.py) >>")

    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root %d 0 R /Info %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1,
        catalog,
        info,
        xref,
    )
    return bytes(out)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[1], encoding="utf-8") as f:
        source = f.read()
    with open(sys.argv[2], "wb") as f:
        f.write(build(layout(source)))


if __name__ == "__main__":
    main()
