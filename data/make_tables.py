#!/usr/bin/env python3
"""Writes the colorimetric installation files of data/ from the public CIE tables.

  CIE1964.tv         CIE 1964 10-degree observer, 400..700 nm in 10 nm steps (sections x, y, z)
  illuminantD65.lpd  CIE illuminant D65, 400..700 nm in 10 nm steps, 100 at 560 nm (section ILLUMINANT)
  gray.hdr           256-entry grey palette
  color.hdr          256-entry false-colour palette

Usage: make_tables.py CMF_CSV D65_CSV OUT_DIR
The CSV files hold 5 nm rows "nm,values..." with '#' comment lines and one header line. The values are copied
as decimal text (the illuminant scaled by 100 in decimal), so no rounding enters on the way.
"""
import sys
from decimal import Decimal
from pathlib import Path

WAVELENGTHS = list(range(400, 701, 10))


def read_csv(path):
    rows = {}
    for line in Path(path).read_text().splitlines():
        line = line.strip()
        if not line or line.startswith('#') or line.startswith('nm'):
            continue
        fields = line.split(',')
        rows[int(fields[0])] = fields[1:]
    return rows


def decimal_text(value):
    text = format(value.normalize(), 'f')
    return text if text != '-0' else '0'


def grey_palette():
    return [(i, i, i) for i in range(256)]


def false_colour_palette():
    entries = []
    for i in range(256):
        r = g = b = 0
        if i < 32:
            b = 128 + 4 * i
        elif i < 96:
            g, b = 4 * (i - 32), 255
        elif i < 160:
            r, g, b = 4 * (i - 96), 255, 255 - 4 * (i - 96)
        elif i < 224:
            r, g = 255, 255 - 4 * (i - 160)
        else:
            r = 255 - 4 * (i - 224)
        entries.append(tuple(min(255, max(0, v)) for v in (r, g, b)))
    return entries


def palette_text(entries, comment):
    lines = ['ORVALEN-PALETTE 1', '# ' + comment]
    lines += ['%d %d %d' % e for e in entries]
    return '\n'.join(lines) + '\n'


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    cmf, d65, out = read_csv(sys.argv[1]), read_csv(sys.argv[2]), Path(sys.argv[3])

    lines = []
    for column, section in enumerate(('x', 'y', 'z')):
        lines.append('[%s]' % section)
        lines += ['%d=%s' % (nm, decimal_text(Decimal(cmf[nm][column]))) for nm in WAVELENGTHS]
        lines.append('')
    (out / 'CIE1964.tv').write_text('\n'.join(lines))

    lines = ['[ILLUMINANT]']
    lines += ['%d=%s' % (nm, decimal_text(Decimal(d65[nm][0]) * 100)) for nm in WAVELENGTHS]
    (out / 'illuminantD65.lpd').write_text('\n'.join(lines) + '\n')

    (out / 'gray.hdr').write_text(palette_text(grey_palette(), 'grey ramp'))
    (out / 'color.hdr').write_text(palette_text(false_colour_palette(), 'false-colour ramp'))


if __name__ == '__main__':
    main()
