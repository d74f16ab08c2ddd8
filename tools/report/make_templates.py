#!/usr/bin/env python3
"""Writes the four draw-sheet templates data/rep4.frf, rep8.frf, rep16.frf and rep32.frf.

Each is one landscape A4 page: the header text [N1] on top, the places [F1]..[Fn] in boxes down
the left, lines joining each pair of boxes to a blank box for its winner, round by round to the
final, and a footer with the date and time of printing and the page number.

Usage: python3 tools/report/make_templates.py [output folder, default data/]
"""
import math
import os
import sys
from xml.sax.saxutils import escape, quoteattr

PAGE_W, PAGE_H, MARGIN = 297.0, 210.0, 10.0
W, H = PAGE_W - 2 * MARGIN, PAGE_H - 2 * MARGIN  # the area inside the margins


def num(v):
    return ('%.2f' % v).rstrip('0').rstrip('.')


def text(name, x, y, w, h, content, **attrs):
    a = ' '.join('%s=%s' % (k.replace('_', '-'), quoteattr(str(v))) for k, v in attrs.items())
    return '    <text name="%s" x="%s" y="%s" width="%s" height="%s" %s>%s</text>' % (
        name, num(x), num(y), num(w), num(h), a, escape(content))


def line(name, x1, y1, x2, y2, width=0.35):
    return '    <line name="%s" x1="%s" y1="%s" x2="%s" y2="%s" width="%s"/>' % (
        name, num(x1), num(y1), num(x2), num(y2), num(width))


def box(name, x, y, w, h, width=0.35):
    return '    <shape name="%s" kind="rectangle" x="%s" y="%s" width="%s" height="%s" frame-width="%s"/>' % (
        name, num(x), num(y), num(w), num(h), num(width))


def template(n):
    rounds = int(math.log2(n))
    header_h = 20.0 if n < 32 else 16.0
    footer_h = 6.0
    top = header_h + 5
    bottom = H - footer_h - 4
    pitch = (bottom - top) / n
    box_h = min(pitch * (0.72 if n < 32 else 0.86), 10.0)
    padding = 1 if n < 32 else 0.4
    place_w = {4: 80.0, 8: 78.0, 16: 72.0, 32: 64.0}[n]
    font = {4: 12, 8: 11, 16: 10, 32: 7.5}[n]
    gap = 9.0  # the length of the lines between two columns
    win_w = min(60.0, (W - place_w) / rounds - gap)

    out = []
    out.append(text('Header', 0, 0, W, header_h, '[N1]', size=15, bold='true', align='center',
                    valign='center', wrap='true', shrink='true'))
    # Column by column: the centres of the boxes, and their right edge.
    centres = [top + (k + 0.5) * pitch for k in range(n)]
    for k, c in enumerate(centres):
        out.append(text('Place%d' % (k + 1), 0, c - box_h / 2, place_w, box_h, '[F%d]' % (k + 1),
                        size=font, valign='center', wrap='false', shrink='true', padding=padding,
                        frame='all', frame_width=0.35))
    right = place_w
    for r in range(1, rounds + 1):
        left = right + gap
        mid = right + gap / 2
        parents = []
        for i in range(0, len(centres), 2):
            a, b = centres[i], centres[i + 1]
            p = (a + b) / 2
            j = i // 2 + 1
            out.append(line('R%dTop%d' % (r, j), right, a, mid, a))
            out.append(line('R%dBottom%d' % (r, j), right, b, mid, b))
            out.append(line('R%dJoin%d' % (r, j), mid, a, mid, b))
            out.append(line('R%dIn%d' % (r, j), mid, p, left, p))
            final = r == rounds
            out.append(box('Winner%d_%d' % (r, j), left, p - box_h / 2, win_w, box_h,
                           0.7 if final else 0.35))
            if final:
                out.append(text('WinnerLabel', left, p - box_h / 2 - 7, win_w, 6, 'Победитель',
                                size=10, bold='true', align='center', valign='bottom'))
            parents.append(p)
        centres = parents
        right = left + win_w
    out.append(line('FooterRule', 0, H - footer_h - 1, W, H - footer_h - 1, 0.2))
    out.append(text('Printed', 0, H - footer_h, W / 2, footer_h, 'Напечатано: [DATE] [TIME]', size=8,
                    valign='center'))
    out.append(text('PageNumber', W / 2, H - footer_h, W / 2, footer_h, 'Страница [PAGE] из [PAGES]',
                    size=8, align='right', valign='center'))

    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<!-- The draw sheet for %d places; written by tools/report/make_templates.py. -->\n'
            '<lotdraw-template version="1">\n'
            '  <page width="210" height="297" orientation="landscape" margin-left="%s" margin-top="%s"'
            ' margin-right="%s" margin-bottom="%s">\n%s\n  </page>\n</lotdraw-template>\n' % (
                n, num(MARGIN), num(MARGIN), num(MARGIN), num(MARGIN), '\n'.join(out)))


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', '..', 'data')
    for n in (4, 8, 16, 32):
        with open(os.path.join(folder, 'rep%d.frf' % n), 'w', encoding='utf-8', newline='\n') as f:
            f.write(template(n))


if __name__ == '__main__':
    main()
