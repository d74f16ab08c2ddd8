#!/usr/bin/env python3
"""Writes the four draw-sheet templates data/rep4.frf, rep8.frf, rep16.frf and rep32.frf.

Each is one A4 page: the header text [N1] on top, then a knockout bracket with every round titled
above its column, and a footer with the date and time of printing and the page number. The
places [F1]..[Fn] stand in boxes down the left; each pair of boxes is joined to a blank box in
the next column, where the secretary writes the winner by hand, round by round to the winner.

Every box is at least 6 mm high and wide enough for a 35-character name at a readable size. The
sheets of 4, 8 and 16 places lie across the page, the 32 places need the height of a page
standing up. On the sheets of 4 and 8 the columns stand side by side. Five or six columns of such
boxes do not fit side by side, so on the sheets of 16 and 32, from the second round on, each
column overlaps the one before it, shifted to the right: every box of a later round stands in a
gap of the rounds before it, and is joined from its two boxes' right ends into its top and bottom
edges. Each round's title stands over the part of its column that no later column covers.

Each place's name keeps to the top of its box; under it, in the same box, stands its team
[T1]..[Tn] in a smaller type, blank when the participant has none.

Usage: python3 tools/report/make_templates.py [output folder, default data/]
"""
import os
import sys
from xml.sax.saxutils import escape, quoteattr

MARGIN = 10.0
LINE = 0.5  # boxes and joins: at least a pixel wide on a page drawn at 60 dpi
WINNER_LINE = 0.8
ROUNDS = ['1/16 финала', '1/8 финала', '1/4 финала', 'Полуфинал', 'Финал', 'Победитель']

# Per sheet: the page, the width of the boxes, the room after the first column, the shift of each
# later column when they overlap (none: side by side, `join` apart), the greatest height of a box,
# the font size of the places, of their teams and of the titles, and the room around the name and
# the team in their box.
SHEETS = {
    4: dict(landscape=True, box_w=85.5, join=10.25, box_h=13.0, font=13, team=8.5, title=9,
            padding=1),
    8: dict(landscape=True, box_w=63.0, join=8.3, box_h=11.0, font=11, team=7.5, title=9,
            padding=1),
    16: dict(landscape=True, box_w=62.0, join=6.0, shift=49.0, box_h=7.5, font=10, team=6,
             title=9, padding=0.4),
    32: dict(landscape=False, box_w=56.0, join=6.0, shift=18.0, box_h=6.45, font=8.5, team=5.5,
             title=7, padding=0.3),
}


def num(v):
    return ('%.2f' % v).rstrip('0').rstrip('.')


def attrs(**kw):
    return ' '.join('%s=%s' % (k.replace('_', '-'), quoteattr(str(v))) for k, v in kw.items())


def text(name, x, y, w, h, content, **kw):
    return '    <text name="%s" x="%s" y="%s" width="%s" height="%s" %s>%s</text>' % (
        name, num(x), num(y), num(w), num(h), attrs(**kw), escape(content))


def line(name, x1, y1, x2, y2, width=LINE):
    return '    <line name="%s" x1="%s" y1="%s" x2="%s" y2="%s" width="%s"/>' % (
        name, num(x1), num(y1), num(x2), num(y2), num(width))


def box(name, x, y, w, h, width=LINE):
    return ('    <shape name="%s" kind="rectangle" x="%s" y="%s" width="%s" height="%s" '
            'frame-width="%s"/>' % (name, num(x), num(y), num(w), num(h), num(width)))


def template(n):
    sheet = SHEETS[n]
    page_w, page_h = (297.0, 210.0) if sheet['landscape'] else (210.0, 297.0)
    width, height = page_w - 2 * MARGIN, page_h - 2 * MARGIN  # inside the margins
    columns = n.bit_length()  # the places, then one column a round
    titles = ROUNDS[len(ROUNDS) - columns:]
    header_h, title_h, footer_h = 15.0, 6.0, 6.0
    top = header_h + title_h + 1
    bottom = height - footer_h - 3
    pitch = (bottom - top) / n
    box_h = min(sheet['box_h'], pitch - 1.2)
    box_w = sheet['box_w']
    join = sheet['join']
    shift = sheet.get('shift')
    # The left edge of each column.
    if shift is None:
        xs = [k * (box_w + join) for k in range(columns)]
    else:
        xs = [0.0] + [box_w + join + k * shift for k in range(columns - 1)]
    assert xs[-1] + box_w <= width + 0.01, (n, xs[-1] + box_w)
    assert box_h >= 6, (n, box_h)

    out = [text('Header', 0, 0, width, header_h, '[N1]', size=14, bold='true', align='center',
                valign='center', shrink='true')]
    # Each title over the part of its column that no later column covers: the first box seen
    # below a title is one of its round.
    for k, title in enumerate(titles):
        left = xs[k] if shift is None or k < 2 else xs[k - 1] + box_w
        right = xs[k] + box_w
        out.append(text('Round%d' % (k + 1), left, header_h, right - left, title_h, title,
                        size=sheet['title'], bold='true', align='center', valign='center',
                        wrap='false', shrink='true', padding=0))

    centres = [top + (i + 0.5) * pitch for i in range(n)]
    for i, c in enumerate(centres):
        out.append(text('Place%d' % (i + 1), 0, c - box_h / 2, box_w, box_h, '[F%d]' % (i + 1),
                        size=sheet['font'], valign='top', wrap='false',
                        shrink='true', padding=sheet['padding'], frame='all', frame_width=LINE))
        out.append(text('Team%d' % (i + 1), 0, c - box_h / 2, box_w, box_h, '[T%d]' % (i + 1),
                        size=sheet['team'], valign='bottom', wrap='false', shrink='true',
                        padding=sheet['padding']))
    for k in range(1, columns):
        child_right = xs[k - 1] + box_w
        left = xs[k]
        side_by_side = left - child_right >= 2
        parents = []
        for i in range(0, len(centres), 2):
            a, b = centres[i], centres[i + 1]
            p = (a + b) / 2
            j = i // 2 + 1
            if side_by_side:
                # A fork: both right ends to the middle of the room, down to the new box's left.
                mid = (child_right + left) / 2
                out.append(line('R%dTop%d' % (k, j), child_right, a, mid, a))
                out.append(line('R%dBottom%d' % (k, j), child_right, b, mid, b))
                out.append(line('R%dJoin%d' % (k, j), mid, a, mid, b))
                out.append(line('R%dIn%d' % (k, j), mid, p, left, p))
            else:
                # The new box stands between its two, shifted right: from each right end a step
                # further, then down into its top edge or up into its bottom edge.
                x = child_right + 4
                assert left < x < left + box_w
                out.append(line('R%dTop%d' % (k, j), child_right, a, x, a))
                out.append(line('R%dDown%d' % (k, j), x, a, x, p - box_h / 2))
                out.append(line('R%dBottom%d' % (k, j), child_right, b, x, b))
                out.append(line('R%dUp%d' % (k, j), x, b, x, p + box_h / 2))
            last = k == columns - 1
            out.append(box('Winner%d_%d' % (k, j), left, p - box_h / 2, box_w, box_h,
                           WINNER_LINE if last else LINE))
            parents.append(p)
        centres = parents

    out.append(line('FooterRule', 0, height - footer_h - 1, width, height - footer_h - 1, 0.3))
    out.append(text('Printed', 0, height - footer_h, width / 2, footer_h,
                    'Напечатано: [DATE] [TIME]', size=8, valign='center'))
    out.append(text('PageNumber', width / 2, height - footer_h, width / 2, footer_h,
                    'Страница [PAGE] из [PAGES]', size=8, align='right', valign='center'))

    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<!-- The draw sheet for %d places; written by tools/report/make_templates.py. -->\n'
            '<lotdraw-template version="1">\n'
            '  <page width="210" height="297" orientation="%s" margin-left="%s" margin-top="%s"'
            ' margin-right="%s" margin-bottom="%s">\n%s\n  </page>\n</lotdraw-template>\n' % (
                n, 'landscape' if sheet['landscape'] else 'portrait', num(MARGIN), num(MARGIN),
                num(MARGIN), num(MARGIN), '\n'.join(out)))


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', '..', 'data')
    for n in (4, 8, 16, 32):
        content = template(n)
        with open(os.path.join(folder, 'rep%d.frf' % n), 'w', encoding='utf-8', newline='\n') as f:
            f.write(content)


if __name__ == '__main__':
    main()
