#!/usr/bin/env python3
"""Writes a small ink-jet colour table (.clm) for trying the ink-jet windows: C, M and Y in steps of 25 %, K at
0, 50 and 100 %, with L*a*b* from a plain subtractive model of the inks through sRGB (D65).

Usage: make-inkjet-table.py OUT.clm
"""
import sys


def srgb_to_lab(r, g, b):
    def lin(c):
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4

    rl, gl, bl = lin(r), lin(g), lin(b)
    x = 0.4124 * rl + 0.3576 * gl + 0.1805 * bl
    y = 0.2126 * rl + 0.7152 * gl + 0.0722 * bl
    z = 0.0193 * rl + 0.1192 * gl + 0.9505 * bl
    xn, yn, zn = 0.95047, 1.0, 1.08883

    def f(t):
        return t ** (1 / 3) if t > (6 / 29) ** 3 else t / (3 * (6 / 29) ** 2) + 4 / 29

    fx, fy, fz = f(x / xn), f(y / yn), f(z / zn)
    return 116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    steps = [0, 25, 50, 75, 100]
    entries = []
    for k in (0, 50, 100):
        for c in steps:
            for m in steps:
                for y in steps:
                    # Paper reflects 92 %; each ink absorbs its primary.
                    r = 0.92 * (1 - 0.9 * c / 100) * (1 - 0.85 * k / 100)
                    g = 0.92 * (1 - 0.9 * m / 100) * (1 - 0.85 * k / 100)
                    b = 0.92 * (1 - 0.9 * y / 100) * (1 - 0.85 * k / 100)
                    entries.append((c, m, y, k, srgb_to_lab(r, g, b), (round(r * 255), round(g * 255), round(b * 255))))
    columns = 25
    rows = (len(entries) + columns - 1) // columns
    out = ['<?xml version="1.0"?><PatternTable><Info Version="0.3" Date="2026-01-01" Description="sample"/>',
           f'<Patches Number="{len(entries)}" NRows="{rows}" NColumns="{columns}">']
    for i, (c, m, y, k, (L, a, b), (R, G, B)) in enumerate(entries):
        out.append(f'<P{i} Row="{i // columns}" Column="{i % columns}" C="{c}" M="{m}" Y="{y}" K="{k}" '
                   f'L="{L:.6f}" a="{a:.6f}" b="{b:.6f}"><RGB R="{R}" G="{G}" B="{B}"/></P{i}>')
    out.append('</Patches></PatternTable>')
    with open(sys.argv[1], 'w') as fh:
        fh.write(''.join(out))


if __name__ == '__main__':
    main()
