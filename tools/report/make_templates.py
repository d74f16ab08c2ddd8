#!/usr/bin/env python3
"""Writes the draw-sheet templates into data/, one a row of src/store/sheet_sizes.json.

Each sheet lies across an A4 page: the header text [N1] on top, then a knockout bracket with
every round in a column of its own and titled above it, the lines for the signatures of the chief
referee and the chief secretary, and a footer with the date and time of printing and the page
number. The places [F1]..[Fn] stand in boxes in the first column, each with its team [T1]..[Tn]
under the name in a smaller type; each pair of boxes is joined from the side to a blank box in
the next column, where the secretary writes the winner by hand, round by round to the winner.

All the names of a sheet print in one size, the largest at which its longest name fits its box
(a fit group), never below the sheet's smallest; the teams share one size too, a point below the
names. A place box is wide enough for 35 capital letters at that smallest size.

The 32 places are two halves facing each other, one on each page: places 1-16 run to the right
on the first page up to their finalist and the winner's box at its right edge, places 17-32 run
to the left on the second up to theirs, whose join leaves the page at its left edge towards the
winner. Laid side by side, the two pages are one bracket with the final in the middle. One page
would give each of its eleven columns 25 mm, too little for a name.

Usage: python3 tools/report/make_templates.py [output folder, default data/]
       python3 tools/report/make_templates.py --check [folder]: exits 1 if a file there differs
"""
import json
import os
import sys
from xml.sax.saxutils import escape, quoteattr

PAGE_W, PAGE_H = 297.0, 210.0  # A4 across
MARGIN = 10.0
LINE = 0.5  # boxes and joins: at least a pixel wide on a page drawn at 60 dpi
WINNER_LINE = 0.8
JUDGE = 'Главный судья ____________ / ____________ /'
SECRETARY = 'Главный секретарь ____________ / ____________ /'
TO_WINNER = 'Победитель — на странице 1'

# The sheet sizes, one row a size (its places, template, round titles and layout), as the program
# has them too.
SIZES = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'src', 'store',
                     'sheet_sizes.json')


def read_sheets(path=SIZES):
    with open(path, encoding='utf-8') as f:
        rows = json.load(f)['sheets']
    return [dict(places=r['places'], file=r['template'], rounds=r['rounds'], **r['layout'])
            for r in rows]


TEAM_MIN = 5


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


def page_objects(sheet, half):
    """The objects of one page: the whole bracket, or on a sheet of two pages one half of it."""
    n = sheet['places']
    width, height = PAGE_W - 2 * MARGIN, PAGE_H - 2 * MARGIN  # inside the margins
    two = sheet['pages'] == 2
    rows = n // 2 if two else n
    # The columns of this page from the places inward: on a half, up to its finalist, and on the
    # first half the winner's column after it.
    columns = len(sheet['rounds']) - (1 if two else 0)
    titles = sheet['rounds'][:columns]
    if two and half == 0:
        columns += 1
        titles = sheet['rounds']
    header_h, title_h, footer_h, sign_h = 15.0, 6.0, 6.0, 7.0
    top = header_h + title_h + 1
    sign_y = height - footer_h - 2 - sign_h
    bottom = sign_y - 2
    pitch = (bottom - top) / rows
    box_h = sheet['box_h']
    assert box_h <= pitch - 1, (n, box_h, pitch)
    place_w, join = sheet['place_w'], sheet['join']
    rounds_total = len(sheet['rounds']) - 1  # the columns after the places on the widest page
    box_w = (width - place_w - rounds_total * join) / rounds_total
    # Left edges as if the page ran to the right; a second half is its mirror image.
    lefts = [0.0] + [place_w + join + k * (box_w + join) for k in range(columns - 1)]
    widths = [place_w] + [box_w] * (columns - 1)
    mirrored = two and half == 1
    if mirrored:
        lefts = [width - x - w for x, w in zip(lefts, widths)]
    assert min(lefts) >= -0.01 and max(x + w for x, w in zip(lefts, widths)) <= width + 0.01
    assert box_w >= 35 and box_h - LINE >= 6, (n, box_w, box_h)

    out = [text('Header', 0, 0, width, header_h, '[N1]', size=14, bold='true', align='center',
                valign='center', shrink='true')]
    for k, title in enumerate(titles):
        out.append(text('Round%d' % (k + 1), lefts[k], header_h, widths[k], title_h, title,
                        size=9, bold='true', align='center', valign='center', wrap='false',
                        shrink='true', padding=0))

    first = half * rows
    centres = [top + (i + 0.5) * pitch for i in range(rows)]
    for i, c in enumerate(centres):
        k = first + i + 1
        low, high = sheet['name'][1], sheet['name'][0]
        out.append(text('Place%d' % k, lefts[0], c - box_h / 2, place_w, box_h, '[F%d]' % k,
                        size=num(high), min_size=num(low), fit_group='names', valign='top',
                        wrap='false', padding=sheet['padding'], frame='all', frame_width=LINE))
        out.append(text('Team%d' % k, lefts[0], c - box_h / 2, place_w, box_h, '[T%d]' % k,
                        size=num(sheet['team']), min_size=TEAM_MIN, fit_group='teams',
                        fit_below='names', valign='bottom', wrap='false',
                        padding=sheet['padding']))
    for k in range(1, columns):
        parents = []
        winner = two and half == 0 and k == columns - 1
        for i in range(0, len(centres), 1 if winner else 2):
            a, b = centres[i], centres[min(i + 1, len(centres) - 1)]
            p = (a + b) / 2
            j = i // 2 + 1
            if mirrored:
                child, parent = lefts[k - 1], lefts[k] + widths[k]
            else:
                child, parent = lefts[k - 1] + widths[k - 1], lefts[k]
            if winner:
                # The finalist of this half into the winner's box; the other comes from page 2.
                out.append(line('R%dIn%d' % (k, j), child, p, parent, p))
            else:
                # A fork: both ends to the middle of the room, then into the new box's side.
                mid = (child + parent) / 2
                out.append(line('R%dTop%d' % (k, j), child, a, mid, a))
                out.append(line('R%dBottom%d' % (k, j), child, b, mid, b))
                out.append(line('R%dJoin%d' % (k, j), mid, a, mid, b))
                out.append(line('R%dIn%d' % (k, j), mid, p, parent, p))
            last = k == columns - 1 and (winner or not two)
            out.append(box('Winner%d_%d' % (k, j), lefts[k], p - box_h / 2, widths[k], box_h,
                           WINNER_LINE if last else LINE))
            parents.append(p)
        centres = parents
    if mirrored:
        # This half's finalist meets the other in the winner's box on the first page.
        out.append(line('ToWinner', lefts[-1], centres[0], 0, centres[0]))
        out.append(text('ToWinnerNote', 0, centres[0] - 5.5, lefts[-1] - 1, 5,
                        TO_WINNER, size=7, italic='true', valign='bottom', wrap='false'))

    out.append(text('Judge', 0, sign_y, width / 2, sign_h, JUDGE, size=10, valign='bottom',
                    wrap='false'))
    out.append(text('Secretary', width / 2, sign_y, width / 2, sign_h, SECRETARY, size=10,
                    align='right', valign='bottom', wrap='false'))
    out.append(line('FooterRule', 0, height - footer_h - 1, width, height - footer_h - 1, 0.3))
    out.append(text('Printed', 0, height - footer_h, width / 2, footer_h,
                    'Напечатано: [DATE] [TIME]', size=8, valign='center'))
    out.append(text('PageNumber', width / 2, height - footer_h, width / 2, footer_h,
                    'Страница [PAGE] из [PAGES]', size=8, align='right', valign='center'))
    return out


def template(sheet):
    pages = []
    for half in range(sheet['pages']):
        pages.append('  <page width="210" height="297" orientation="landscape" margin-left="%s" '
                     'margin-top="%s" margin-right="%s" margin-bottom="%s">\n%s\n  </page>\n' % (
                         num(MARGIN), num(MARGIN), num(MARGIN), num(MARGIN),
                         '\n'.join(page_objects(sheet, half))))
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<!-- The draw sheet for %d places; written by tools/report/make_templates.py. -->\n'
            '<lotdraw-template version="1">\n%s</lotdraw-template>\n' % (
                sheet['places'], ''.join(pages)))


def main():
    args = sys.argv[1:]
    check = bool(args) and args[0] == '--check'
    if check:
        args = args[1:]
    folder = args[0] if args else os.path.join(os.path.dirname(__file__), '..', '..', 'data')
    differ = []
    for sheet in read_sheets():
        content = template(sheet)
        path = os.path.join(folder, sheet['file'])
        if check:
            try:
                with open(path, encoding='utf-8', newline='') as f:
                    same = f.read() == content
            except OSError:
                same = False
            if not same:
                differ.append(path)
        else:
            with open(path, 'w', encoding='utf-8', newline='\n') as f:
                f.write(content)
    if differ:
        print('not as make_templates.py writes it: ' + ', '.join(differ))
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
