#!/usr/bin/env python3
"""Writes the monochrome symbol drawings under resources/symbols/ (run by hand after a change).

Every drawing is black on a 16 x 16 canvas; the application tints it. Filled symbols cut their
marks out with the even-odd rule, so the background shows through them.
"""
import math
import os

OUT = os.path.join(os.path.dirname(__file__), "..", "..", "resources", "symbols")
INK = "#000000"


def f(v):
    text = f"{v:.3f}".rstrip("0").rstrip(".")
    return "0" if text == "-0" else text


def poly(points):
    return "M" + " L".join(f"{f(x)} {f(y)}" for x, y in points) + " Z"


def circle(cx, cy, r):
    return (f"M{f(cx - r)} {f(cy)} A{f(r)} {f(r)} 0 1 0 {f(cx + r)} {f(cy)} "
            f"A{f(r)} {f(r)} 0 1 0 {f(cx - r)} {f(cy)} Z")


def clock(cx, cy, r, a):
    t = math.radians(a - 90)
    return cx + r * math.cos(t), cy + r * math.sin(t)


def rounded(points, d):
    """A closed polygon whose corners are cut by quadratic curves `d` from each vertex."""
    out = []
    n = len(points)
    for i in range(n):
        p0, p1, p2 = points[i - 1], points[i], points[(i + 1) % n]

        def toward(a, b):
            length = math.hypot(b[0] - a[0], b[1] - a[1])
            return a[0] + (b[0] - a[0]) * d / length, a[1] + (b[1] - a[1]) * d / length

        a, b = toward(p1, p0), toward(p1, p2)
        out.append(("L" if out else "M") + f"{f(a[0])} {f(a[1])} Q{f(p1[0])} {f(p1[1])} {f(b[0])} {f(b[1])}")
    return " ".join(out) + " Z"


def thick_polyline(points, half):
    """The outline of a polyline `2 * half` thick, mitred joins and flat ends."""
    def normal(a, b):
        dx, dy = b[0] - a[0], b[1] - a[1]
        length = math.hypot(dx, dy)
        return -dy / length, dx / length

    def side(sign):
        result = []
        for i, p in enumerate(points):
            if i == 0:
                n = normal(points[0], points[1])
                result.append((p[0] + sign * half * n[0], p[1] + sign * half * n[1]))
            elif i == len(points) - 1:
                n = normal(points[-2], points[-1])
                result.append((p[0] + sign * half * n[0], p[1] + sign * half * n[1]))
            else:
                n1, n2 = normal(points[i - 1], p), normal(p, points[i + 1])
                mx, my = n1[0] + n2[0], n1[1] + n2[1]
                scale = half / (1 + n1[0] * n2[0] + n1[1] * n2[1])
                result.append((p[0] + sign * mx * scale, p[1] + sign * my * scale))
        return result

    return side(1) + list(reversed(side(-1)))


def cross(cx, cy, arm, half, turn):
    local = [(-half, -arm), (half, -arm), (half, -half), (arm, -half), (arm, half), (half, half),
             (half, arm), (-half, arm), (-half, half), (-arm, half), (-arm, -half), (-half, -half)]
    c, s = math.cos(math.radians(turn)), math.sin(math.radians(turn))
    return [(cx + x * c - y * s, cy + x * s + y * c) for x, y in local]


def exclamation(cx, top, bottom, dot_y, half, dot_r):
    return (rounded([(cx - half, top), (cx + half, top), (cx + half * 0.7, bottom), (cx - half * 0.7, bottom)], 0.4)
            + " " + circle(cx, dot_y, dot_r))


def filled(d, evenodd=True):
    rule = ' fill-rule="evenodd"' if evenodd else ""
    return f'<path fill="{INK}"{rule} d="{d}"/>'


def stroked(d, width, cap="round"):
    return (f'<path fill="none" stroke="{INK}" stroke-width="{f(width)}" stroke-linecap="{cap}" '
            f'stroke-linejoin="round" d="{d}"/>')


def line(a, b):
    return f"M{f(a[0])} {f(a[1])} L{f(b[0])} {f(b[1])}"


def gear():
    teeth, outer, root, hole = 8, 7.6, 5.8, 2.4
    points = []
    for k in range(teeth):
        base = 360 / teeth * k
        for a, r in ((-14, root), (-9, outer), (9, outer), (14, root)):
            points.append(clock(8, 8, r, base + a))
    return filled(poly(points) + " " + circle(8, 8, hole))


def arrow_clockwise():
    r, cx, cy = 5.6, 8, 8.6
    start, end = 50, 345
    a, b = clock(cx, cy, r, start), clock(cx, cy, r, end)
    arc = f"M{f(a[0])} {f(a[1])} A{f(r)} {f(r)} 0 1 1 {f(b[0])} {f(b[1])}"
    t = math.radians(end)
    direction = (math.cos(t), math.sin(t))
    normal = (-direction[1], direction[0])
    tip = (b[0] + direction[0] * 2.6, b[1] + direction[1] * 2.6)
    back1 = (b[0] + normal[0] * 2.4, b[1] + normal[1] * 2.4)
    back2 = (b[0] - normal[0] * 2.4, b[1] - normal[1] * 2.4)
    return stroked(arc, 1.6, "butt") + filled(poly([tip, back1, back2]), False)


def gauge():
    parts = [stroked(circle(8, 8, 6.8), 1.4)]
    for a in (-120, -80, -40, 0, 40, 80, 120):
        x, y = clock(8, 8, 4.7, a)
        parts.append(filled(circle(x, y, 0.75), False))
    needle = clock(8, 8, 4.6, -120 + 0.67 * 240)
    parts.append(stroked(line((8, 8), needle), 1.5))
    parts.append(filled(circle(8, 8, 1.4), False))
    return "".join(parts)


def eye():
    return stroked("M1.2 8 Q8 0.8 14.8 8 Q8 15.2 1.2 8 Z", 1.4) + filled(circle(8, 8, 2.4), False)


def triangle():
    return [(8, 1.2), (15.3, 14.4), (0.7, 14.4)]


SYMBOLS = {
    "chevron.left": stroked("M10.5 2.5 L5 8 L10.5 13.5", 2),
    "gearshape": gear(),
    "arrow.clockwise": arrow_clockwise(),
    "arrow.up": stroked(line((8, 14), (8, 2.8)), 1.8) + stroked("M3.5 7.3 L8 2.8 L12.5 7.3", 1.8),
    "arrow.down": stroked(line((8, 2), (8, 13.2)), 1.8) + stroked("M3.5 8.7 L8 13.2 L12.5 8.7", 1.8),
    "exclamationmark.triangle.fill": filled(rounded(triangle(), 1.3) + " " + exclamation(8, 5.4, 10.2, 12.3, 1.0, 1.05)),
    "exclamationmark.triangle": stroked(rounded(triangle(), 1.3), 1.4) + filled(exclamation(8, 5.6, 10.1, 12.2, 0.9, 0.95), False),
    "exclamationmark.octagon.fill": filled(rounded([clock(8, 8, 7.7, 22.5 + 45 * k) for k in range(8)], 0.9) + " "
                                           + exclamation(8, 3.7, 9.6, 12.0, 1.0, 1.05)),
    "checkmark.circle.fill": filled(circle(8, 8, 7.5) + " " + poly(thick_polyline([(4.6, 8.3), (7.0, 10.7), (11.4, 5.6)], 0.9))),
    "xmark.circle.fill": filled(circle(8, 8, 7.5) + " " + poly(cross(8, 8, 4.0, 0.85, 45))),
    "xmark.circle": stroked(circle(8, 8, 6.9), 1.3) + stroked(line((5.4, 5.4), (10.6, 10.6)) + " " + line((10.6, 5.4), (5.4, 10.6)), 1.5),
    "minus.circle.fill": filled(circle(8, 8, 7.5) + " " + poly([(4.3, 7.1), (11.7, 7.1), (11.7, 8.9), (4.3, 8.9)])),
    "plus.circle.fill": filled(circle(8, 8, 7.5) + " " + poly(cross(8, 8, 4.0, 0.9, 0))),
    "list.bullet": "".join(filled(circle(2.6, y, 1.25), False) + filled(rounded([(5.6, y - 0.8), (14.6, y - 0.8), (14.6, y + 0.8), (5.6, y + 0.8)], 0.4), False)
                           for y in (3.5, 8, 12.5)),
    "chart.pie": stroked(circle(8, 8, 6.6), 1.4) + filled(
        f"M8 8 L8 1.4 A6.6 6.6 0 0 1 {f(clock(8, 8, 6.6, 120)[0])} {f(clock(8, 8, 6.6, 120)[1])} Z", False),
    "lock": stroked("M5 7.5 V5.2 A3 3 0 0 1 11 5.2 V7.5", 1.6, "butt") + filled(rounded([(2.8, 7.2), (13.2, 7.2), (13.2, 15), (2.8, 15)], 1.4), False),
    "key.slash": stroked(circle(4.6, 8, 2.6), 1.5) + stroked("M7.2 8 H14.4 M12.2 8 V10.6 M14.4 8 V10.2", 1.5, "butt")
                 + stroked(line((2, 2), (14, 14)), 1.5),
    "eye": eye(),
    "eye.slash": eye() + stroked(line((2.2, 2.2), (13.8, 13.8)), 1.5),
    "gauge.with.dots.needle.67percent": gauge(),
}


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, body in SYMBOLS.items():
        with open(os.path.join(OUT, name + ".svg"), "w", encoding="utf-8") as out:
            out.write('<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">'
                      + body + "</svg>\n")


if __name__ == "__main__":
    main()
