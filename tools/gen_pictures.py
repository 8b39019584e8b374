#!/usr/bin/python3
"""Draws every picture of the client: the login and registration backgrounds,
the faces of their picture buttons, the main window's title strip with its
three buttons, the label background and the program icon.

    /usr/bin/python3 tools/gen_pictures.py [--out resources] [--mock build/artifacts]

The pictures land in resources/pictures/*.png and resources/mosun.ico; with
--mock, composed views of the login, registration and main windows (the
pictures where the windows place them, the edit boxes marked) go beside them
for review.

Everything is drawn at four times the size and reduced by box averaging, so
edges, strokes and text are anti-aliased. A button face is cut from the same
canvas as the window background it sits on, so its corners match the pixels
around it; the two dialog backgrounds share their top-right corner, so one
close cross serves both. Places are those of the controls in the windows,
given in the coordinates of the picture (the picture box sits at 1,1 of its
window and shows the picture from its top-left corner).
"""
import argparse
import io
import math
import os
import struct

from PIL import Image, ImageDraw, ImageFilter, ImageFont

SS = 4  # supersampling factor
FONT_PATH = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"

# ---------------------------------------------------------------- palette
NAVY = (8, 36, 64)          # deepest brand colour
BLUE = (12, 66, 110)
TEAL = (14, 124, 134)       # brand teal
TEAL_BRIGHT = (26, 166, 164)
TEAL_LIGHT = (120, 216, 204)
INK = (27, 39, 56)          # body text
MUTED = (104, 120, 140)
CARD = (244, 247, 250)      # the dialogs' surface
FIELD_BORDER = (200, 211, 223)
FIELD_ZONE = (234, 243, 246)  # icon zone at the left of a field
WHITE = (255, 255, 255)
RED = (224, 62, 68)
RED_DARK = (186, 40, 46)
FRAME = (10, 44, 72)        # 1-pixel frame the dialogs draw around the picture


def mix(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(len(a)))


# ---------------------------------------------------------------- drawing
def font(px):
    return ImageFont.truetype(FONT_PATH, max(1, round(px * SS)))


class Pen:
    """ImageDraw on a canvas SS times larger; coordinates are given at 1x."""

    def __init__(self, size):
        self.size = size
        self.image = Image.new("L", (size[0] * SS, size[1] * SS), 0)
        self.draw = ImageDraw.Draw(self.image)

    @staticmethod
    def s(v):
        return round(v * SS)

    def box(self, b):
        # [x0, x1) x [y0, y1) at 1x, as ImageDraw's inclusive corners.
        return (self.s(b[0]), self.s(b[1]), self.s(b[2]) - 1, self.s(b[3]) - 1)

    def rrect(self, b, r, fill=255):
        self.draw.rounded_rectangle(self.box(b), radius=self.s(r), fill=fill)

    def rrect_ring(self, b, r, width, fill=255):
        """A rounded frame of the given width drawn inside box b."""
        self.draw.rounded_rectangle(self.box(b), radius=self.s(r), fill=fill)
        inner = (b[0] + width, b[1] + width, b[2] - width, b[3] - width)
        self.draw.rounded_rectangle(self.box(inner), radius=self.s(max(0, r - width)), fill=0)

    def rect(self, b, fill=255):
        self.draw.rectangle(self.box(b), fill=fill)

    def ellipse(self, b, fill=255):
        self.draw.ellipse(self.box(b), fill=fill)

    def ring(self, centre, radius, width, fill=255):
        cx, cy = centre
        self.ellipse((cx - radius, cy - radius, cx + radius, cy + radius), fill)
        r = radius - width
        self.ellipse((cx - r, cy - r, cx + r, cy + r), 0)

    def polygon(self, pts, fill=255):
        self.draw.polygon([(self.s(x), self.s(y)) for x, y in pts], fill=fill)

    def line(self, pts, width, fill=255):
        """A polyline with round caps and joins."""
        sp = [(self.s(x), self.s(y)) for x, y in pts]
        w = self.s(width)
        self.draw.line(sp, fill=fill, width=w, joint="curve")
        r = w / 2
        for x, y in sp:
            self.draw.ellipse((x - r, y - r, x + r, y + r), fill=fill)

    def arc(self, b, start, end, width, fill=255):
        self.draw.arc(self.box(b), start, end, fill=fill, width=self.s(width))

    def text(self, xy, text, px, anchor="ls", fill=255, bold=0.0):
        self.draw.text((self.s(xy[0]), self.s(xy[1])), text, font=font(px), anchor=anchor,
                       fill=fill, stroke_width=self.s(bold), stroke_fill=fill)

    def mask(self):
        return self.image.reduce(SS)


def ink_box(text, px):
    """Ink extent of a text relative to its baseline origin, at 1x."""
    x0, y0, x1, y1 = font(px).getbbox(text, anchor="ls")
    return x0 / SS, y0 / SS, x1 / SS, y1 / SS


def centred_text(pen, box, text, px, bold=0.0, dy=0.0, fill=255):
    """Text whose ink is centred in box (CJK glyphs: ink, not line metrics)."""
    x0, y0, x1, y1 = ink_box(text, px)
    cx = (box[0] + box[2]) / 2
    cy = (box[1] + box[3]) / 2
    pen.text((cx - (x0 + x1) / 2, cy - (y0 + y1) / 2 + dy), text, px, fill=fill, bold=bold)


def paint(canvas, mask, colour, alpha=1.0, at=(0, 0)):
    """Composites a solid colour through a mask onto an RGBA canvas."""
    if alpha != 1.0:
        mask = mask.point(lambda v: round(v * alpha))
    layer = Image.new("RGBA", mask.size, colour + (0,))
    layer.putalpha(mask)
    canvas.alpha_composite(layer, at)


def gradient(size, stops, angle_deg, origin=(0, 0), length=None):
    """A linear gradient over the plane: t = projection of (x, y) - origin on
    the direction, divided by length. Depends on absolute coordinates only, so
    two canvases drawn with the same call agree wherever they overlap."""
    w, h = size
    a = math.radians(angle_deg)
    dx, dy = math.cos(a), math.sin(a)
    if length is None:
        length = abs(w * dx) + abs(h * dy)
    img = Image.new("RGB", size)
    px = img.load()
    for y in range(h):
        for x in range(w):
            t = ((x + 0.5 - origin[0]) * dx + (y + 0.5 - origin[1]) * dy) / length
            t = min(1.0, max(0.0, t))
            for i in range(len(stops) - 1):
                t0, c0 = stops[i]
                t1, c1 = stops[i + 1]
                if t <= t1 or i == len(stops) - 2:
                    u = 0.0 if t1 == t0 else min(1.0, max(0.0, (t - t0) / (t1 - t0)))
                    px[x, y] = mix(c0, c1, u)
                    break
    return img


def shadow(size, body_mask, blur, offset, colour, alpha):
    m = Image.new("L", size, 0)
    m.paste(body_mask, offset)
    m = m.filter(ImageFilter.GaussianBlur(blur))
    layer = Image.new("RGBA", size, colour + (0,))
    layer.putalpha(m.point(lambda v: round(v * alpha)))
    return layer


# ---------------------------------------------------------------- the falcon
def bezier(p0, p1, p2, p3, n=24):
    pts = []
    for i in range(n + 1):
        t = i / n
        u = 1 - t
        pts.append((u * u * u * p0[0] + 3 * u * u * t * p1[0] + 3 * u * t * t * p2[0] + t * t * t * p3[0],
                    u * u * u * p0[1] + 3 * u * u * t * p1[1] + 3 * u * t * t * p2[1] + t * t * t * p3[1]))
    return pts


def falcon_outline():
    """A falcon gliding, seen from below and banking a little: long sickle
    wings swept back to pointed tips, a small head and a narrow tail, in a
    100 x 100 box."""
    right = []
    right += bezier((50, 15), (54, 15), (56.5, 18.5), (56, 23))           # head
    right += bezier((56, 23), (56.5, 27), (57, 29), (58.5, 31))           # neck
    right += bezier((58.5, 31), (72, 24), (90, 30), (98, 62))             # leading edge
    right += bezier((98, 62), (86, 50), (72, 45), (59.5, 52))             # trailing edge
    right += bezier((59.5, 52), (58, 58), (57, 62), (56, 66))             # flank
    right += bezier((56, 66), (58, 72), (59, 78), (58.5, 84))             # tail side
    right += bezier((58.5, 84), (55.5, 82.5), (53, 82), (50, 83.5))       # tail edge
    whole = right + [(100 - x, y) for x, y in reversed(right)]
    a = math.radians(-15)
    c, s = math.cos(a), math.sin(a)
    return [(50 + (x - 50) * c - (y - 50) * s, 52 + (x - 50) * s + (y - 50) * c) for x, y in whole]


def falcon_mask_pen(pen, box):
    x0, y0, x1, y1 = box
    sx = (x1 - x0) / 100
    sy = (y1 - y0) / 100
    pen.polygon([(x0 + x * sx, y0 + y * sy) for x, y in falcon_outline()])


def logo_badge(size, radius=None, inset=0.0, margin=0.14):
    """The brand mark: a rounded square in the brand gradient with the white
    falcon on it. RGBA, size x size."""
    if radius is None:
        radius = size * 0.24
    img = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    pen = Pen((size, size))
    pen.rrect((inset, inset, size - inset, size - inset), radius)
    grad = gradient((size, size), [(0, TEAL_BRIGHT), (1, BLUE)], 60)
    layer = grad.convert("RGBA")
    layer.putalpha(pen.mask())
    img.alpha_composite(layer)
    # light falling from the top
    fade = Image.linear_gradient("L").rotate(180).resize((size, size))
    glow = Image.composite(fade, Image.new("L", (size, size), 0), pen.mask())
    paint(img, glow, WHITE, 0.12)
    bird = Pen((size, size))
    m = size * margin
    falcon_mask_pen(bird, (m, m + size * 0.02, size - m, size - m + size * 0.02))
    paint(img, bird.mask(), WHITE)
    return img


# ---------------------------------------------------------------- field icons
def icon_user(pen, cx, cy, s, w):
    pen.ring((cx, cy - s * 0.22), s * 0.24, w)
    pen.arc((cx - s * 0.44, cy + s * 0.12, cx + s * 0.44, cy + s * 0.98), 180, 360, w)
    # close the shoulders' line at the bottom with round ends
    pen.line([(cx - s * 0.44 + w / 2, cy + s * 0.55), (cx - s * 0.44 + w / 2, cy + s * 0.50)], w)
    pen.line([(cx + s * 0.44 - w / 2, cy + s * 0.55), (cx + s * 0.44 - w / 2, cy + s * 0.50)], w)


def icon_lock(pen, cx, cy, s, w):
    bw, bh = s * 0.80, s * 0.56
    top = cy - s * 0.06
    pen.rrect_ring((cx - bw / 2, top, cx + bw / 2, top + bh), s * 0.12, w)
    r = s * 0.24
    pen.arc((cx - r, top - s * 0.44, cx + r, top + s * 0.04), 180, 360, w)
    pen.line([(cx - r + w / 2, top - s * 0.2), (cx - r + w / 2, top + w / 2)], w)
    pen.line([(cx + r - w / 2, top - s * 0.2), (cx + r - w / 2, top + w / 2)], w)
    pen.ellipse((cx - s * 0.075, top + bh * 0.30, cx + s * 0.075, top + bh * 0.30 + s * 0.15))
    pen.line([(cx, top + bh * 0.45), (cx, top + bh * 0.68)], w * 0.9)


def icon_mail(pen, cx, cy, s, w):
    bw, bh = s * 0.92, s * 0.66
    x0, y0 = cx - bw / 2, cy - bh / 2
    pen.rrect_ring((x0, y0, x0 + bw, y0 + bh), s * 0.1, w)
    pen.line([(x0 + w * 1.1, y0 + w * 1.2), (cx, cy + s * 0.04), (x0 + bw - w * 1.1, y0 + w * 1.2)], w)


# ---------------------------------------------------------------- the dialogs
W, H = 400, 300
CLOSE_BOX = (363, 0, 398, 35)
FIELD_LEFT, FIELD_RIGHT = 79, 321   # the column of fields and buttons
ICON_ZONE = 44                      # width of the icon zone at a field's left


def header_gradient():
    # Anchored at the picture's origin with a fixed length, so the two dialogs
    # agree pixel for pixel wherever both show the header.
    return gradient((W, H), [(0, NAVY), (0.55, BLUE), (1, TEAL)], 20, (0, 0), 430)


def header_shape(height):
    """The header: full width, its lower edge a gentle wave."""
    pen = Pen((W, H))
    pts = [(0, 0), (W, 0)]
    for i in range(0, 41):
        x = W - i * W / 40
        y = height - 6 * math.sin((x / W) * math.pi * 1.15 + 0.3) - 2
        pts.append((x, y))
    pen.polygon(pts)
    return pen.mask()


def dialog_base(header_height, title_px, logo_size, title_y):
    img = Image.new("RGBA", (W, H), CARD + (255,))
    head = header_shape(header_height)
    grad = header_gradient().convert("RGBA")
    grad.putalpha(head)
    img.alpha_composite(grad)
    # soft light in the header: a large faint disc
    deco = Pen((W, H))
    deco.ellipse((250, -120, 470, 80))
    paint(img, Image.composite(deco.mask(), Image.new("L", (W, H), 0), head), WHITE, 0.045)
    # the falcon, large and faint, gliding out of the header's right side; it
    # stays clear of the close button, whose corner both dialogs share
    bird = Pen((W, H))
    falcon_mask_pen(bird, (236, header_height - 78, 356, header_height + 18))
    paint(img, Image.composite(bird.mask(), Image.new("L", (W, H), 0), head), WHITE, 0.07)
    # the brand: badge and title, on the column of the fields
    badge = logo_badge(logo_size)
    by = round(title_y - logo_size / 2)
    # a faint ring around the badge lifts it off the dark header
    ring = Pen((W, H))
    ring.rrect((FIELD_LEFT - 2, by - 2, FIELD_LEFT + logo_size + 2, by + logo_size + 2), logo_size * 0.24 + 2)
    paint(img, ring.mask(), WHITE, 0.16)
    img.alpha_composite(badge, (FIELD_LEFT, by))
    text = Pen((W, H))
    x0, y0, x1, y1 = ink_box("墨隼验证码平台", title_px)
    tx = FIELD_LEFT + logo_size + 12
    text.text((tx, title_y - (y0 + y1) / 2), "墨隼验证码平台", title_px, bold=0.35)
    paint(img, text.mask(), WHITE)
    return img, tx + (x1 - x0)


def field(img, top, icon):
    """A field: white area with a frame 4 pixels around an edit box at
    (133, top + 4) of 180 x 32, and an icon zone at its left."""
    box = (FIELD_LEFT, top, FIELD_RIGHT, top + 40)
    frame = Pen((W, H))
    frame.rrect(box, 7)
    paint(img, frame.mask(), FIELD_BORDER)
    inner = Pen((W, H))
    inner.rrect((box[0] + 1, box[1] + 1, box[2] - 1, box[3] - 1), 6)
    paint(img, inner.mask(), WHITE)
    zone = Pen((W, H))
    zone.rrect((box[0] + 1, box[1] + 1, box[0] + ICON_ZONE + 8, box[3] - 1), 6)
    zone.rect((box[0] + ICON_ZONE, box[1] + 1, box[0] + ICON_ZONE + 8, box[3] - 1), 0)
    paint(img, zone.mask(), FIELD_ZONE)
    divider = Pen((W, H))
    divider.rect((box[0] + ICON_ZONE, box[1] + 1, box[0] + ICON_ZONE + 1, box[3] - 1))
    paint(img, divider.mask(), FIELD_BORDER)
    glyph = Pen((W, H))
    icon(glyph, box[0] + ICON_ZONE / 2, top + 20, 19, 1.6)
    paint(img, glyph.mask(), TEAL)


# Buttons: style, text, text size.
PRIMARY = "primary"
SECONDARY = "secondary"
STATES = ("normal", "hover", "pressed")


def button(canvas, box, style, text, px, state):
    """One button face drawn on canvas (full-size picture coordinates). The
    body leaves room for its shadow at the bottom; pressed, it sinks."""
    x0, y0, x1, y1 = box
    sink = 1 if state == "pressed" else 0
    body = (x0 + 1, y0 + 1 + sink, x1 - 1, y1 - 3 + sink)
    r = 8
    pen = Pen(canvas.size)
    pen.rrect(body, r)
    body_mask = pen.mask()
    if style == PRIMARY:
        sh_alpha = {"normal": 0.34, "hover": 0.44, "pressed": 0.18}[state]
        sh_blur = {"normal": 2.2, "hover": 2.6, "pressed": 1.2}[state]
        canvas.alpha_composite(shadow(canvas.size, body_mask, sh_blur, (0, 2 - sink), TEAL, sh_alpha))
        left, right = {
            "normal": (TEAL_BRIGHT, TEAL),
            "hover": (mix(TEAL_BRIGHT, WHITE, 0.12), mix(TEAL, TEAL_BRIGHT, 0.35)),
            "pressed": (mix(TEAL, NAVY, 0.1), mix(TEAL, NAVY, 0.4)),
        }[state]
        grad = gradient(canvas.size, [(0, left), (1, right)], 35, (x0, y0), (x1 - x0) * 0.9 + (y1 - y0) * 0.5)
        layer = grad.convert("RGBA")
        layer.putalpha(body_mask)
        canvas.alpha_composite(layer)
        hl = Pen(canvas.size)
        hl.rrect((body[0], body[1], body[2], body[1] + 1.2), 1)
        inner = Image.composite(hl.mask(), Image.new("L", canvas.size, 0), body_mask)
        paint(canvas, inner, WHITE, 0.0 if state == "pressed" else 0.18)
        t = Pen(canvas.size)
        centred_text(t, body, text, px, bold=0.3)
        paint(canvas, t.mask(), WHITE)
    else:
        sh_alpha = {"normal": 0.10, "hover": 0.16, "pressed": 0.05}[state]
        canvas.alpha_composite(shadow(canvas.size, body_mask, 2.0, (0, 2 - sink), NAVY, sh_alpha))
        border, fill, ink = {
            "normal": (mix(TEAL, WHITE, 0.25), WHITE, TEAL),
            "hover": (TEAL, (232, 246, 246), mix(TEAL, NAVY, 0.25)),
            "pressed": (mix(TEAL, NAVY, 0.2), (214, 236, 238), mix(TEAL, NAVY, 0.35)),
        }[state]
        paint(canvas, body_mask, border)
        pen = Pen(canvas.size)
        pen.rrect((body[0] + 1.25, body[1] + 1.25, body[2] - 1.25, body[3] - 1.25), r - 1.25)
        paint(canvas, pen.mask(), fill)
        t = Pen(canvas.size)
        centred_text(t, body, text, px, bold=0.25)
        paint(canvas, t.mask(), ink)


def close_glyph(canvas, box, state):
    """The close cross; hovered or pressed it sits on a red square that fills
    the button, the way a window's close button lights up."""
    x0, y0, x1, y1 = box
    if state != "normal":
        pen = Pen(canvas.size)
        pen.rect(box)
        paint(canvas, pen.mask(), RED if state == "hover" else RED_DARK)
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    s = 5.5
    pen = Pen(canvas.size)
    pen.line([(cx - s, cy - s), (cx + s, cy + s)], 1.5)
    pen.line([(cx - s, cy + s), (cx + s, cy - s)], 1.5)
    paint(canvas, pen.mask(), WHITE, 0.92 if state == "normal" else 1.0)


class Dialog:
    def __init__(self, name, under, buttons):
        self.name = name
        self.under = under        # the background before any button is drawn
        self.buttons = buttons    # (picture name, box, style, text, px)

    def background(self):
        img = self.under.copy()
        for _, box, style, text, px in self.buttons:
            button(img, box, style, text, px, "normal")
        close_glyph(img, CLOSE_BOX, "normal")
        return img

    def faces(self):
        out = {}
        for name, box, style, text, px in self.buttons:
            for state in STATES:
                c = self.under.copy()
                button(c, box, style, text, px, state)
                out[f"{name}_{state}"] = c.crop(box)
        return out

    def close_faces(self):
        out = {}
        for state in STATES:
            c = self.under.copy()
            close_glyph(c, CLOSE_BOX, state)
            out[f"dialog_close_{state}"] = c.crop(CLOSE_BOX)
        return out


def subtitle(img, x, baseline, text, px, colour, alpha):
    pen = Pen((W, H))
    pen.text((x, baseline), text, px)
    paint(img, pen.mask(), colour, alpha)


def login_dialog():
    img, _ = dialog_base(header_height=92, title_px=23, logo_size=38, title_y=43)
    subtitle(img, FIELD_LEFT + 38 + 12, 73, "SMS VERIFICATION PLATFORM", 8.5, TEAL_LIGHT, 0.9)
    field(img, 107, icon_user)   # 编辑框1 at 133,111 (window 134,112)
    field(img, 158, icon_lock)   # 编辑框2 at 133,162
    buttons = [
        ("login_button", (79, 220, 182, 262), PRIMARY, "登录", 16),
        ("signup_button", (218, 220, 321, 262), SECONDARY, "注册", 16),
    ]
    return Dialog("login", img, buttons)


def register_dialog():
    img, title_end = dialog_base(header_height=64, title_px=19, logo_size=30, title_y=30)
    # a tag after the title says what this window is for
    tag = Pen((W, H))
    tx = title_end + 10
    tag.rrect((tx, 21, tx + 58, 39), 9)
    paint(img, tag.mask(), WHITE, 0.16)
    t = Pen((W, H))
    centred_text(t, (tx, 21, tx + 58, 39), "注册帐号", 10.5, bold=0.1)
    paint(img, t.mask(), WHITE)
    field(img, 78, icon_user)    # 编辑框_注册账号 at 133,82
    field(img, 132, icon_lock)   # 编辑框_注册密码 at 133,136
    field(img, 190, icon_mail)   # 编辑框_注册邮箱 at 133,194
    buttons = [
        ("register_button", (79, 248, 182, 290), PRIMARY, "注册", 16),
        ("have_account_button", (193, 249, 320, 289), SECONDARY, "已有帐号", 15),
    ]
    return Dialog("register", img, buttons)


# ---------------------------------------------------------------- main window
STRIP_W, STRIP_H = 832, 35
TITLE_BUTTONS = {"minimize": 724, "maximize": 759, "close": 794}
STRIP_FLAT_FROM = 640   # from here to the right the strip is one colour


def strip_colour_stops():
    return [(0, NAVY), (STRIP_FLAT_FROM / STRIP_W, BLUE), (1, BLUE)]


def title_strip_base():
    img = gradient((STRIP_W, STRIP_H), strip_colour_stops(), 0, (0, 0), STRIP_W).convert("RGBA")
    # the brand's teal as a thin line along the bottom
    line = Pen((STRIP_W, STRIP_H))
    line.rect((0, STRIP_H - 2, STRIP_W, STRIP_H))
    accent = gradient((STRIP_W, STRIP_H), [(0, TEAL_BRIGHT), (STRIP_FLAT_FROM / STRIP_W, TEAL), (1, TEAL)], 0, (0, 0), STRIP_W)
    layer = accent.convert("RGBA")
    layer.putalpha(line.mask())
    img.alpha_composite(layer)
    return img


def title_strip():
    img = title_strip_base()
    badge = logo_badge(22)
    img.alpha_composite(badge, (9, 6))
    text = Pen((STRIP_W, STRIP_H))
    x0, y0, x1, y1 = ink_box("墨隼验证码平台", 14)
    text.text((39, 17 - (y0 + y1) / 2), "墨隼验证码平台", 14, bold=0.2)
    paint(img, text.mask(), WHITE)
    return img


def title_button(kind, state):
    base = title_strip_base()
    x = TITLE_BUTTONS[kind]
    box = (x, 0, x + 35, STRIP_H)
    if kind == "close":
        close_glyph(base, box, state)
    else:
        if state != "normal":
            pen = Pen(base.size)
            pen.rect(box)
            paint(base, pen.mask(), WHITE, 0.14 if state == "hover" else 0.24)
        pen = Pen(base.size)
        cx, cy = x + 17.5, 17.0
        if kind == "minimize":
            pen.line([(cx - 5.5, cy + 0.5), (cx + 5.5, cy + 0.5)], 1.5)
            paint(base, pen.mask(), WHITE, 0.92)
        else:
            # maximising is not offered: the square is drawn dimmed
            pen.rrect_ring((cx - 5.5, cy - 5.5, cx + 5.5, cy + 5.5), 1.5, 1.4)
            paint(base, pen.mask(), WHITE, 0.5)
    return base.crop(box)


def label_background():
    """Behind 标签4, 余额, 项目ID and 项目名称: a light teal tint with an accent
    bar at the left. No frame, so it reads the same cut to a label's size
    (from its top-left corner) or stretched over it."""
    w, h = 209, 29
    img = gradient((w, h), [(0, (216, 236, 240)), (1, (236, 246, 248))], 0, (0, 0), w).convert("RGBA")
    bar = Pen((w, h))
    bar.rect((0, 0, 3, h))
    paint(img, bar.mask(), TEAL_BRIGHT)
    return img


# ---------------------------------------------------------------- the icon
def icon_image(size):
    # Small sizes get a thicker mark and no inset so the falcon survives.
    if size < 32:
        return logo_badge(size, radius=size * 0.22, margin=0.06)
    return logo_badge(size, radius=size * 0.22, inset=size * 0.03)


def write_ico(path, sizes):
    """An .ico: 32-bit DIB entries for the small sizes, PNG for 256."""
    entries = []
    for size in sizes:
        img = icon_image(size)
        if size >= 256:
            buf = io.BytesIO()
            img.save(buf, "PNG", optimize=True)
            data = buf.getvalue()
        else:
            rows = []
            for y in range(size - 1, -1, -1):
                row = bytearray()
                for x in range(size):
                    r, g, b, a = img.getpixel((x, y))
                    row += bytes((b, g, r, a))
                rows.append(bytes(row))
            mask_stride = ((size + 31) // 32) * 4
            and_mask = bytes(mask_stride * size)  # all opaque: alpha decides
            header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0,
                                 size * size * 4 + len(and_mask), 0, 0, 0, 0)
            data = header + b"".join(rows) + and_mask
        entries.append((size, data))
    out = struct.pack("<HHH", 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    for size, data in entries:
        dim = 0 if size >= 256 else size
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for _, data in entries:
        out += data
    with open(path, "wb") as f:
        f.write(out)


# ---------------------------------------------------------------- output
def save_png(img, path):
    if all(a == 255 for a in img.getchannel("A").getdata()):
        img = img.convert("RGB")
    img.save(path, "PNG", optimize=True)


def mock_dialog(dialog, faces, edits, texts):
    """The window as it will look: 1-pixel frame, picture box at 1,1 showing
    398 x 298 of the picture, buttons, edit boxes. edits: window-coordinate
    rectangles. Returns (clean view, view with the edit boxes outlined)."""
    win = Image.new("RGBA", (W, H), FRAME + (255,))
    bg = dialog.background()
    win.alpha_composite(bg.crop((0, 0, 398, 298)), (1, 1))
    for name, box, *_ in dialog.buttons:
        win.alpha_composite(faces[f"{name}_normal"], (box[0] + 1, box[1] + 1))
    win.alpha_composite(faces["dialog_close_normal"], (CLOSE_BOX[0] + 1, 1))
    marked = win.copy()
    d = ImageDraw.Draw(win)
    dm = ImageDraw.Draw(marked)
    f = ImageFont.truetype(FONT_PATH, 14)
    for (x, y, w, h), text in zip(edits, texts):
        d.rectangle((x, y, x + w - 1, y + h - 1), fill=WHITE)
        d.text((x + 2, y + h / 2), text, font=f, fill=(0, 0, 0), anchor="lm")
        dm.rectangle((x, y, x + w - 1, y + h - 1), outline=(255, 0, 255))
    return win, marked


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--out", default=os.path.join(here, "..", "resources"))
    parser.add_argument("--mock", help="folder for composed views of the windows")
    args = parser.parse_args()
    pictures = os.path.join(args.out, "pictures")
    os.makedirs(pictures, exist_ok=True)

    out = {}
    login = login_dialog()
    register = register_dialog()
    out["login_background"] = login.background()
    out["register_background"] = register.background()
    login_faces = login.faces() | login.close_faces()
    register_faces = register.faces() | register.close_faces()
    for state in STATES:
        a = login_faces[f"dialog_close_{state}"].tobytes()
        b = register_faces[f"dialog_close_{state}"].tobytes()
        assert a == b, "the dialogs' top-right corners differ: one close cross cannot serve both"
    out |= login_faces | register_faces

    out["main_title"] = title_strip()
    for kind in TITLE_BUTTONS:
        for state in STATES if kind != "maximize" else ("normal",):
            out[f"main_{kind}_{state}"] = title_button(kind, state)
    out["label_background"] = label_background()

    for name, img in sorted(out.items()):
        save_png(img, os.path.join(pictures, name + ".png"))
    write_ico(os.path.join(args.out, "mosun.ico"), [16, 32, 48, 256])

    if args.mock:
        os.makedirs(args.mock, exist_ok=True)
        lw, lm = mock_dialog(login, login_faces, [(134, 112, 180, 32), (134, 163, 180, 32)],
                             ["demo_user", "********"])
        rw, rm = mock_dialog(register, register_faces,
                             [(134, 83, 180, 32), (134, 137, 180, 32), (134, 195, 180, 32)],
                             ["new_user", "secret123", "user@example.com"])
        sheet = Image.new("RGBA", (W * 2 + 30, H * 2 + 30), (90, 100, 110, 255))
        sheet.alpha_composite(lw, (10, 10))
        sheet.alpha_composite(rw, (W + 20, 10))
        sheet.alpha_composite(lm, (10, H + 20))
        sheet.alpha_composite(rm, (W + 20, H + 20))
        sheet.convert("RGB").save(os.path.join(args.mock, "dialogs_mock.png"))
        main_mock = Image.new("RGBA", (829, 120), (236, 239, 243, 255))
        main_mock.alpha_composite(out["main_title"].crop((0, 0, 829, 35)))
        for kind, x in TITLE_BUTTONS.items():
            main_mock.alpha_composite(out[f"main_{kind}_normal"], (x, 0))
        for i, state in enumerate(STATES):
            main_mock.alpha_composite(out[f"main_minimize_{state}"], (300 + i * 40, 50))
            main_mock.alpha_composite(out[f"main_close_{state}"], (440 + i * 40, 50))
        lb = out["label_background"]
        main_mock.alpha_composite(lb.crop((0, 0, 104, 24)), (573, 60))
        main_mock.alpha_composite(lb.crop((0, 0, 112, 24)), (676, 60))
        main_mock.alpha_composite(lb.resize((112, 16), Image.LANCZOS), (157, 95))
        main_mock.convert("RGB").save(os.path.join(args.mock, "main_mock.png"))


if __name__ == "__main__":
    main()
