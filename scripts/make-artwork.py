#!/usr/bin/env python3
"""Writes the program's artwork as SVG files into resources/images/.

The images share one palette and one set of 24x24 line glyphs, so button
families, navigation tiles, tray frames and animations stay consistent.
Qt's SVG renderer draws them (SVG Tiny: no filters, masks or clip paths).
Run it after changing a glyph or a colour and commit the SVG files.
"""
import math
import os
import sys

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "images")

# Palette
NAVY_TOP, NAVY_BOTTOM = "#1d3557", "#142640"
NAVY_LINE = "#0e1c30"
BODY = "#eef2f7"
CARD = "#ffffff"
CARD_LINE = "#d9e1ec"
INK = "#1f2a37"
MUTED = "#8696ab"
BLUE = ("#4a9bf5", "#2674d9", "#1c5fb8")      # light, base, dark
GREEN = ("#3ccf8a", "#1fa867", "#178552")
RED = ("#f26b73", "#d9434d", "#b8323b")
ORANGE = ("#f7b955", "#ee9a1d", "#c97c0d")
SLATE = ("#9aa8bb", "#74859c", "#5d6d83")
GREY = ("#dde3eb", "#c8d1dc", "#b4bfcc")

# Line glyphs on a 24x24 grid, stroked with round caps and joins.
def gear_path(cx=12, cy=12, r_out=9.2, r_in=7.0, teeth=8):
    pts = []
    for i in range(teeth):
        a0 = 2 * math.pi * i / teeth
        w = math.pi / teeth
        for a, r in ((a0 - w * 0.55, r_in), (a0 - w * 0.32, r_out), (a0 + w * 0.32, r_out), (a0 + w * 0.55, r_in)):
            pts.append((cx + r * math.sin(a), cy - r * math.cos(a)))
    d = "M" + " L".join("%.2f %.2f" % p for p in pts) + " Z"
    return d + " M%.2f %.2f m-3 0 a3 3 0 1 0 6 0 a3 3 0 1 0 -6 0" % (cx, cy)

GLYPHS = {
    "home": ["M3.5 11 L12 4 L20.5 11", "M6 9.5 V20 H18 V9.5", "M10 20 V14.5 H14 V20"],
    "scan": ["M10.5 4.5 a6 6 0 1 0 0.01 0", "M15 15 L20 20"],
    "revrep": ["M4.5 12 a7.5 7.5 0 1 0 2.2 -5.3", "M4.2 4.5 V8.4 H8.1", "M12 8 V12 L14.8 13.8"],
    "settings": [gear_path()],
    "options": ["M4 6.5 L5.6 8.1 L8.4 5.2", "M4 12.5 L5.6 14.1 L8.4 11.2", "M4.6 18.4 H7.8",
                "M11.5 6.7 H20", "M11.5 12.7 H20", "M11.5 18.4 H17"],
    "update": ["M19.5 9.5 A8 8 0 0 0 5.2 8", "M19.8 4.6 V9.6 H14.8",
               "M4.5 14.5 A8 8 0 0 0 18.8 16", "M4.2 19.4 V14.4 H9.2"],
    "restore": ["M9 14.5 L4.5 10 L9 5.5", "M4.5 10 H14.5 a5 5 0 0 1 0 10 H10.5"],
    "remove": ["M4.5 7 H19.5", "M9.5 7 V4.8 H14.5 V7", "M6.5 7 L7.4 19.5 H16.6 L17.5 7",
               "M10.3 10.5 V16", "M13.7 10.5 V16"],
    "apply": ["M5 12.5 L10 17.5 L19 7"],
    "cancel": ["M7 7 L17 17", "M17 7 L7 17"],
    "close": ["M7 7 L17 17", "M17 7 L7 17"],
    "min": ["M6.5 16 H17.5"],
    "switch": ["M10 6.5 L15.5 12 L10 17.5"],
    "switch_on": ["M14 6.5 L8.5 12 L14 17.5"],
    "back": ["M19 12 H5.5", "M11 6.5 L5.5 12 L11 17.5"],
    "repair": ["M14.6 4.4 a4.6 4.6 0 0 0 -5 6.1 L4 16.1 a2.1 2.1 0 0 0 3 3 L12.6 13.5 a4.6 4.6 0 0 0 6.1 -5 L16 11.2 L13.3 10.8 L12.9 8 Z"],
    "standard_scan": ["M10.5 4.5 a6 6 0 1 0 0.01 0", "M15 15 L20 20", "M7.8 10.6 L9.8 12.6 L13.3 8.8"],
    "advanced_scan": ["M4 7 H20", "M4 12 H20", "M4 17 H20",
                      "M9 5 a2 2 0 1 0 0.01 0", "M15.5 10 a2 2 0 1 0 0.01 0", "M7 15 a2 2 0 1 0 0.01 0"],
}
# Parts of a glyph drawn filled instead of stroked (the slider knobs).
FILLED = {"advanced_scan": {3, 4, 5}}


def svg(w, h, body):
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">\n%s\n</svg>\n'
            % (w, h, w, h, body))


def glyph(name, colour, x, y, scale, width=2.0, fill_parts_colour=None):
    parts = []
    for i, d in enumerate(GLYPHS[name]):
        if i in FILLED.get(name, ()):
            parts.append('<path d="%s" fill="%s" stroke="%s" stroke-width="%.2f"/>'
                         % (d, fill_parts_colour or colour, colour, width))
        else:
            parts.append('<path d="%s"/>' % d)
    return ('<g transform="translate(%.2f %.2f) scale(%.4f)" fill="none" stroke="%s" stroke-width="%.2f" '
            'stroke-linecap="round" stroke-linejoin="round">%s</g>'
            % (x, y, scale, colour, width, "".join(parts)))


def lin(id_, top, bottom, x1=0, y1=0, x2=0, y2=1):
    return ('<linearGradient id="%s" x1="%g" y1="%g" x2="%g" y2="%g"><stop offset="0" stop-color="%s"/>'
            '<stop offset="1" stop-color="%s"/></linearGradient>' % (id_, x1, y1, x2, y2, top, bottom))


def write(name, text):
    with open(os.path.join(OUT, name + ".svg"), "w") as f:
        f.write(text)


# Round action buttons, 48x48, white glyph on a coloured disc.
def round_button(base, family, glyph_name=None):
    glyph_name = glyph_name or base
    light, mid, dark = family
    states = {
        "up": (light, mid, dark, 0.0, False),
        "over": (lighten(light), light, mid, 0.0, True),
        "down": (mid, dark, darken(dark), 0.8, False),
        "disabled": (GREY[0], GREY[1], GREY[2], 0.0, False),
    }
    for state, (top, bottom, rim, shift, halo) in states.items():
        g = "#ffffff" if state != "disabled" else "#f5f7fa"
        body = ["<defs>%s</defs>" % lin("g", top, bottom)]
        if halo:
            body.append('<circle cx="24" cy="24" r="23.3" fill="%s" fill-opacity="0.28"/>' % light)
        else:
            body.append('<circle cx="24" cy="25" r="22" fill="#0b1a2e" fill-opacity="0.12"/>')
        body.append('<circle cx="24" cy="24" r="21" fill="url(#g)" stroke="%s" stroke-width="1"/>' % rim)
        if state == "down":
            body.append('<path d="M6.5 20 A18 18 0 0 1 41.5 20 A21 17 0 0 0 6.5 20 Z" fill="#000000" fill-opacity="0.16"/>')
        else:
            body.append('<path d="M9 17 A16 13 0 0 1 39 17 A18 10 0 0 0 9 17 Z" fill="#ffffff" fill-opacity="0.22"/>')
        name = glyph_name + "_on" if state == "down" and glyph_name + "_on" in GLYPHS else glyph_name
        body.append(glyph(name, g, 12 + shift, 12 + shift, 1.0, 2.2, fill_parts_colour=bottom))
        write("%s_%s_btn" % (base, state), svg(48, 48, "\n".join(body)))


def lighten(c, f=0.25):
    r, g, b = (int(c[i:i + 2], 16) for i in (1, 3, 5))
    return "#%02x%02x%02x" % tuple(int(v + (255 - v) * f) for v in (r, g, b))


def darken(c, f=0.2):
    r, g, b = (int(c[i:i + 2], 16) for i in (1, 3, 5))
    return "#%02x%02x%02x" % tuple(int(v * (1 - f)) for v in (r, g, b))


# Navigation buttons, 64x64 discs: muted on the dark header, bright blue when
# selected. The same images serve as page buttons (the scan button) and menu
# icons, so they read on light backgrounds too.
NAV = ("#335784", "#223f66", "#17304f")


def nav_button(base):
    states = {
        "up": (NAV, "#d3deec", 0.0),
        "over": ((lighten(BLUE[0], 0.1), BLUE[0], BLUE[1]), "#ffffff", 0.0),
        "down": ((BLUE[0], BLUE[1], BLUE[2]), "#ffffff", 0.8),
        "disabled": (("#3a4c64", "#2f3f55", "#26354a"), "#6c7d95", 0.0),
    }
    for state, ((top, bottom, rim), colour, shift) in states.items():
        body = ["<defs>%s</defs>" % lin("g", top, bottom)]
        body.append('<circle cx="32" cy="33.2" r="28" fill="#06101d" fill-opacity="0.28"/>')
        if state == "over":
            body.append('<circle cx="32" cy="32" r="30.5" fill="%s" fill-opacity="0.30"/>' % BLUE[0])
        body.append('<circle cx="32" cy="32" r="28" fill="url(#g)" stroke="%s" stroke-width="1.2"/>' % rim)
        if state == "down":
            body.append('<circle cx="32" cy="32" r="30.4" fill="none" stroke="#ffffff" stroke-opacity="0.85" stroke-width="1.6"/>')
        body.append('<path d="M11 22 A22 17 0 0 1 53 22 A25 13 0 0 0 11 22 Z" fill="#ffffff" fill-opacity="0.16"/>')
        body.append(glyph(base, colour, 16 + shift, 16 + shift, 32 / 24.0, 2.0, fill_parts_colour=bottom))
        write("%s_%s_btn" % (base, state), svg(64, 64, "\n".join(body)))


# Window frame buttons, 24x24, on the dark header.
def frame_button(base):
    for state in ("up", "over", "down", "disabled"):
        body = []
        colour = "#c6d2e2"
        if state == "over":
            fill = RED[1] if base == "close" else "#ffffff"
            opacity = "1" if base == "close" else "0.16"
            body.append('<rect x="1" y="1" width="22" height="22" rx="6" fill="%s" fill-opacity="%s"/>' % (fill, opacity))
            colour = "#ffffff"
        elif state == "down":
            fill = RED[2] if base == "close" else "#000000"
            opacity = "1" if base == "close" else "0.25"
            body.append('<rect x="1" y="1" width="22" height="22" rx="6" fill="%s" fill-opacity="%s"/>' % (fill, opacity))
            colour = "#ffffff"
        elif state == "disabled":
            colour = "#53647c"
        body.append(glyph(base, colour, 2, 2, 20 / 24.0, 2.1))
        write("%s_%s_btn" % (base, state), svg(24, 24, "\n".join(body)))


# The logo mark: a peak with a pace line, on a 64 grid.
def logo_mark(scale=1.0, dx=0.0, dy=0.0):
    return ('<g transform="translate(%g %g) scale(%g)">'
            '<path d="M29 47 L41 26 L55 47 Z" fill="#7fa8dd"/>'
            '<path d="M9 47 L25 18 L41 47 Z" fill="#d4e3f7"/>'
            '<path d="M25 18 L30.4 27.8 L27.4 26.2 L25 29 L22.6 26.2 L19.6 27.8 Z" fill="#ffffff"/>'
            '<path d="M11 53 H30" stroke="%s" stroke-width="4" stroke-linecap="round"/>'
            '<path d="M37 53 H44" stroke="%s" stroke-width="4" stroke-linecap="round"/>'
            '<path d="M51 53 H52" stroke="%s" stroke-width="4" stroke-linecap="round"/>'
            '</g>' % (dx, dy, scale, GREEN[0], GREEN[0], GREEN[0]))


def app_tile(extra=""):
    return ("<defs>%s</defs>" % lin("t", "#27476f", NAVY_BOTTOM) +
            '<rect x="2" y="2" width="60" height="60" rx="14" fill="url(#t)" stroke="%s" stroke-width="1.5"/>' % NAVY_LINE +
            logo_mark() + extra)


def tray_images():
    write("main", svg(64, 64, app_tile()))
    write("logo", svg(36, 36, "<defs>%s</defs>" % lin("t", "#27476f", NAVY_BOTTOM) +
                      logo_mark(36 / 64.0)))
    # Scanning: a bright sweep travels round the rim in three steps.
    for i in range(3):
        a0 = math.radians(-90 + 120 * i)
        a1 = a0 + math.radians(95)
        x0, y0 = 32 + 27 * math.cos(a0), 32 + 27 * math.sin(a0)
        x1, y1 = 32 + 27 * math.cos(a1), 32 + 27 * math.sin(a1)
        sweep = ('<path d="M%.2f %.2f A27 27 0 0 1 %.2f %.2f" fill="none" stroke="#5fd3ff" stroke-width="5" '
                 'stroke-linecap="round"/>' % (x0, y0, x1, y1))
        dot = '<circle cx="%.2f" cy="%.2f" r="4" fill="#ffffff"/>' % (x1, y1)
        write("scan%d" % (i + 1), svg(64, 64, app_tile(sweep + dot)))
    # Updating: a green badge with turning arrows, 45 degrees a frame.
    for i in range(4):
        badge = ('<circle cx="44" cy="44" r="17" fill="%s" stroke="#ffffff" stroke-width="2.5"/>' % GREEN[1] +
                 '<g transform="rotate(%d 44 44)">%s</g>' % (45 * i, glyph("update", "#ffffff", 32, 32, 1.0, 2.6)))
        write("update%d" % (i + 1), svg(64, 64, app_tile(badge)))


def spinner(prefix, size, ring, dot):
    c = size / 2.0
    for frame in range(1, 9):
        parts = []
        for k in range(8):
            age = (frame - 1 - k) % 8          # 0 = the head
            a = 2 * math.pi * k / 8
            x, y = c + ring * math.sin(a), c - ring * math.cos(a)
            opacity = max(0.15, 1.0 - age * 0.16)
            r = dot * (1.0 if age == 0 else max(0.62, 0.92 - age * 0.05))
            colour = BLUE[1] if age < 4 else MUTED
            parts.append('<circle cx="%.2f" cy="%.2f" r="%.2f" fill="%s" fill-opacity="%.2f"/>' % (x, y, r, colour, opacity))
        write("%s%d" % (prefix, frame), svg(size, size, "\n".join(parts)))


def gauge(name, level):
    """Status light: a 240 degree gauge with red, orange and green zones."""
    c, r = 36.0, 27.0
    def pt(deg, rad=r):
        a = math.radians(deg)
        return c + rad * math.cos(a), c + rad * math.sin(a)
    body = ['<circle cx="36" cy="36" r="34" fill="#ffffff" stroke="%s" stroke-width="1.5"/>' % CARD_LINE]
    zones = [(150, 228, RED[1]), (232, 308, ORANGE[1]), (312, 390, GREEN[1])]
    for a0, a1, col in zones:
        x0, y0 = pt(a0)
        x1, y1 = pt(a1)
        body.append('<path d="M%.2f %.2f A%g %g 0 0 1 %.2f %.2f" fill="none" stroke="%s" stroke-width="7" '
                    'stroke-linecap="round"/>' % (x0, y0, r, r, x1, y1, col if level is not None else GREY[1]))
    if level is None:
        body.append('<path d="M31 30.5 a5.2 5.2 0 1 1 7.6 4.6 c-1.6 0.9 -2.6 1.9 -2.6 3.9 v1" fill="none" stroke="%s" '
                    'stroke-width="3.4" stroke-linecap="round"/>' % SLATE[1])
        body.append('<circle cx="36" cy="46.5" r="2.2" fill="%s"/>' % SLATE[1])
    else:
        deg = {0: 185, 1: 270, 2: 355}[level]
        tx, ty = pt(deg, 21)
        body.append('<path d="M36 36 L%.2f %.2f" stroke="%s" stroke-width="3.6" stroke-linecap="round"/>' % (tx, ty, INK))
        body.append('<circle cx="36" cy="36" r="5" fill="%s"/>' % INK)
        body.append('<circle cx="36" cy="36" r="2" fill="#ffffff"/>')
        col = (RED, ORANGE, GREEN)[level][1]
        body.append('<rect x="26" y="52" width="20" height="6" rx="3" fill="%s"/>' % col)
    write(name, svg(72, 72, "\n".join(body)))


def symbol(name, glyph_name, family):
    body = "<defs>%s</defs>" % lin("g", family[0], family[2])
    body += '<rect x="1" y="1" width="30" height="30" rx="8" fill="url(#g)"/>'
    body += glyph(glyph_name, "#ffffff", 6, 6, 20 / 24.0, 2.2, fill_parts_colour=family[1])
    write(name, svg(32, 32, body))


WIN_W, WIN_H = 800, 580
HEADER_H = 124      # title bar (40) and navigation row (84)
FOOTER_H = 34


def main_background():
    w, h, r = WIN_W, WIN_H, 14
    body = ["<defs>%s%s</defs>" % (lin("hdr", NAVY_TOP, NAVY_BOTTOM), lin("ftr", "#e4eaf2", "#dae2ec"))]
    # Body with the outline; everything else is drawn inside it.
    body.append('<rect x="0.5" y="0.5" width="%g" height="%g" rx="%d" fill="%s" stroke="%s" stroke-width="1"/>'
                % (w - 1, h - 1, r, BODY, NAVY_LINE))
    # Header: rounded at the top, square at the bottom.
    body.append('<path d="M1 %d A%d %d 0 0 1 %d 1 H%d A%d %d 0 0 1 %d %d V%d H1 Z" fill="url(#hdr)"/>'
                % (r, r - 1, r - 1, r, w - r, r - 1, r - 1, w - 1, r, HEADER_H))
    body.append('<path d="M1 40.5 H%d" stroke="#ffffff" stroke-opacity="0.07"/>' % (w - 1))
    # Faint peaks in the header, right of the navigation row.
    body.append('<path d="M430 124 L540 58 L590 92 L640 50 L760 124 Z" fill="#ffffff" fill-opacity="0.035"/>')
    body.append('<path d="M520 124 L610 76 L660 100 L700 80 L799 124 Z" fill="#ffffff" fill-opacity="0.04"/>')
    body.append('<path d="M1 %d H%d" stroke="%s" stroke-width="3"/>' % (HEADER_H + 1.5, w - 1, BLUE[1]))
    # Footer
    body.append('<path d="M1 %d H%d V%d A%d %d 0 0 1 %d %d H%d A%d %d 0 0 1 1 %d Z" fill="url(#ftr)"/>'
                % (h - FOOTER_H, w - 1, h - r, r - 1, r - 1, w - r, h - 1, r, r - 1, r - 1, h - r))
    body.append('<path d="M1 %d H%d" stroke="%s"/>' % (h - FOOTER_H + 0.5, w - 1, CARD_LINE))
    # Logo mark in the title bar (the logo button lies over it).
    body.append(logo_mark(28 / 64.0, 12, 6))
    # Outline again on top, so the edge is one clean line.
    body.append('<rect x="0.5" y="0.5" width="%g" height="%g" rx="%d" fill="none" stroke="%s" stroke-width="1"/>'
                % (w - 1, h - 1, r, NAVY_LINE))
    write("main_background", svg(w, h, "\n".join(body)))


PAGE_W, PAGE_H = 760, 400


def page_background(name, decoration):
    body = ['<rect x="0.5" y="0.5" width="%d" height="%d" rx="12" fill="%s" stroke="%s"/>'
            % (PAGE_W - 1, PAGE_H - 1, CARD, CARD_LINE), decoration]
    write(name, svg(PAGE_W, PAGE_H, "\n".join(body)))


def backgrounds():
    tint = "#2674d9"
    page_background("background_1",
                    '<path d="M470 399 L590 290 L640 335 L690 280 L759 340 V387 A12 12 0 0 1 747 399 Z" fill="%s" fill-opacity="0.05"/>'
                    '<path d="M560 399 L650 330 L700 360 L759 318 V387 A12 12 0 0 1 747 399 Z" fill="%s" fill-opacity="0.05"/>'
                    % (tint, tint))
    arcs = "".join('<circle cx="760" cy="0" r="%d" fill="none" stroke="%s" stroke-opacity="0.06" stroke-width="14"/>'
                   % (r, tint) for r in (90, 140, 190))
    page_background("background_2", arcs)
    dots = "".join('<circle cx="%d" cy="%d" r="1.6" fill="%s" fill-opacity="0.10"/>' % (620 + 16 * i, 24 + 16 * j, tint)
                   for i in range(8) for j in range(5) if i + j >= 3)
    page_background("background_3", dots)
    page_background("background_4",
                    '<path d="M560 399 L700 260 H759 V387 A12 12 0 0 1 747 399 Z" fill="%s" fill-opacity="0.05"/>'
                    '<path d="M650 399 L759 290 V387 A12 12 0 0 1 747 399 Z" fill="%s" fill-opacity="0.05"/>' % (tint, tint))


POPUP_W, POPUP_H = 440, 260


def popup_background():
    w, h, r = POPUP_W, POPUP_H, 12
    body = ["<defs>%s</defs>" % lin("hdr", NAVY_TOP, NAVY_BOTTOM),
            '<rect x="0.5" y="0.5" width="%d" height="%d" rx="%d" fill="%s" stroke="%s"/>' % (w - 1, h - 1, r, CARD, NAVY_LINE),
            '<path d="M1 %d A%d %d 0 0 1 %d 1 H%d A%d %d 0 0 1 %d %d V36 H1 Z" fill="url(#hdr)"/>'
            % (r, r - 1, r - 1, r, w - r, r - 1, r - 1, w - 1, r),
            '<path d="M1 37 H%d" stroke="%s" stroke-width="2"/>' % (w - 1, BLUE[1]),
            logo_mark(22 / 64.0, 10, 6),
            '<path d="M300 259 L370 200 L400 225 L439 190 V247 A12 12 0 0 1 427 259 Z" fill="%s" fill-opacity="0.05"/>' % BLUE[1],
            '<rect x="0.5" y="0.5" width="%d" height="%d" rx="%d" fill="none" stroke="%s"/>' % (w - 1, h - 1, r, NAVY_LINE)]
    write("popup_repair_background", svg(w, h, "\n".join(body)))


def chequered_flag():
    parts = ['<path d="M14 8 V68" stroke="%s" stroke-width="4" stroke-linecap="round"/>' % SLATE[2],
             '<circle cx="14" cy="7" r="3.5" fill="%s"/>' % ORANGE[1]]
    # A flag of 6 x 4 squares waving in two half waves.
    cols, rows, cw, ch = 6, 4, 11.0, 9.0
    def wave(x):
        return 5.0 * math.sin(x / (cols * cw) * 2 * math.pi)
    parts.append('<g transform="translate(16 10)">')
    for i in range(cols):
        for j in range(rows):
            x0, x1 = i * cw, (i + 1) * cw
            y00, y10 = j * ch + wave(x0), j * ch + wave(x1)
            colour = INK if (i + j) % 2 == 0 else "#ffffff"
            parts.append('<path d="M%.2f %.2f L%.2f %.2f L%.2f %.2f L%.2f %.2f Z" fill="%s"/>'
                         % (x0, y00, x1, y10, x1, y10 + ch, x0, y00 + ch, colour))
    top = " L".join("%.2f %.2f" % (x, wave(x)) for x in [k * cw / 2 for k in range(2 * cols + 1)])
    bottom = " L".join("%.2f %.2f" % (x, rows * ch + wave(x)) for x in reversed([k * cw / 2 for k in range(2 * cols + 1)]))
    parts.append('<path d="M%s L%s Z" fill="none" stroke="%s" stroke-width="1.2" stroke-linejoin="round"/>' % (top, bottom, INK))
    parts.append('</g>')
    write("chequered_flag", svg(96, 72, "\n".join(parts)))


def scroll_images():
    write("up_scroll_arrow", svg(8, 8, '<path d="M1 6 L4 2 L7 6 Z" fill="%s"/>' % MUTED))
    write("up_scroll_btn", svg(12, 12, '<rect x="1" y="1" width="10" height="10" rx="3" fill="%s"/>'
                                       '<path d="M3.5 7.5 L6 4.5 L8.5 7.5" fill="none" stroke="#ffffff" stroke-width="1.4" '
                                       'stroke-linecap="round" stroke-linejoin="round"/>' % SLATE[0]))
    write("down_scroll_btn", svg(12, 12, '<rect x="1" y="1" width="10" height="10" rx="3" fill="%s"/>'
                                         '<path d="M3.5 4.5 L6 7.5 L8.5 4.5" fill="none" stroke="#ffffff" stroke-width="1.4" '
                                         'stroke-linecap="round" stroke-linejoin="round"/>' % SLATE[0]))
    write("scroll_background", svg(12, 32, '<rect x="3" y="0" width="6" height="32" rx="3" fill="%s"/>' % "#e2e8f0"))


def selection():
    write("selection", svg(16, 16, '<rect width="16" height="16" fill="#dcebff"/>'))


def main():
    os.makedirs(OUT, exist_ok=True)
    for base in ("home", "scan", "revrep", "settings", "options"):
        nav_button(base)
    for base in ("min", "close"):
        frame_button(base)
    for base, family in (("update", BLUE), ("switch", BLUE), ("back", BLUE), ("standard_scan", BLUE),
                         ("advanced_scan", BLUE), ("apply", GREEN), ("repair", GREEN), ("restore", GREEN),
                         ("cancel", RED), ("remove", RED), ("big_close", SLATE)):
        round_button(base, family, {"big_close": "close", "switch": "switch"}.get(base))
    tray_images()
    spinner("progress_", 32, 11.0, 2.6)
    spinner("progress_big_", 64, 23.0, 5.0)
    for name, level in (("unknown_state", None), ("slow_state", 0), ("low_state", 1), ("full_state", 2)):
        gauge(name, level)
    symbol("settings_symbole", "settings", BLUE)
    symbol("options_symbole", "options", BLUE)
    symbol("revrep_symbole", "revrep", BLUE)
    main_background()
    backgrounds()
    popup_background()
    chequered_flag()
    scroll_images()
    selection()


if __name__ == "__main__":
    sys.exit(main())
