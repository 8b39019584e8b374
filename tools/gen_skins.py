#!/usr/bin/env python3
"""Makes the 33 skins of our skin engine (SkinH_EL.dll) in its own file format
(skinengine/skin_file.h): resources/skins/skin01.she to skin33.she, embedded
in mosun.exe as RCDATA resources 1 to 33 by resources/skins.rc.

    python3 tools/gen_skins.py [--out resources/skins]

Each skin is described by a few base colours (background, text, accent, field)
and a shape (corners, frame width, gradient); every other colour is derived
from those, so the whole range stays consistent. Skin 30, the program's, is
cut to the login artwork (tools/gen_pictures.py): its card surface, ink,
teal buttons and navy header.
"""
import argparse
import os
import struct

COLOUR_ROLES = [
    "Window", "WindowText", "Control", "ControlHover", "ControlPressed", "ControlText", "ControlBorder",
    "Focus", "DisabledFace", "DisabledText", "Field", "FieldText", "FieldBorder", "Selection",
    "SelectionText", "Header", "HeaderText", "GroupLine", "CheckMark", "ScrollTrack", "ScrollThumb",
    "Accent", "RowAlternate",
]
METRICS = ["CornerRadius", "BorderWidth", "Gradient", "CheckSize", "FocusInset", "StripedRows"]
METRIC_RANGES = [(0, 12), (1, 3), (-40, 40), (9, 20), (1, 6), (0, 1)]

WHITE = (255, 255, 255)
BLACK = (0, 0, 0)


def mix(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(3))


def luminance(c):
    return (0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2]) / 255


def readable_on(c):
    return BLACK if luminance(c) > 0.55 else WHITE


def derive(window, text, accent, field=None, field_text=None, buttons="accent", header=None):
    """A full palette from the base colours. buttons: "accent" (accent faces,
    text readable on them) or "neutral" (faces a step off the background)."""
    dark = luminance(window) < 0.45
    field = field or (mix(window, BLACK, 0.25) if dark else WHITE)
    field_text = field_text or text
    toward = WHITE if dark else BLACK
    if buttons == "accent":
        face = accent
        face_text = readable_on(accent)
        hover = mix(accent, WHITE, 0.18)
        pressed = mix(accent, BLACK, 0.22)
        border = mix(accent, BLACK, 0.3)
    else:
        face = mix(window, toward, 0.08)
        face_text = text
        hover = mix(face, accent, 0.18)
        pressed = mix(face, toward, 0.16)
        border = mix(window, toward, 0.35)
    header = header or (mix(window, toward, 0.12))
    p = {
        "Window": window,
        "WindowText": text,
        "Control": face,
        "ControlHover": hover,
        "ControlPressed": pressed,
        "ControlText": face_text,
        "ControlBorder": border,
        "Focus": mix(accent, toward, 0.15),
        "DisabledFace": mix(window, toward, 0.05),
        "DisabledText": mix(window, text, 0.4),
        "Field": field,
        "FieldText": field_text,
        "FieldBorder": mix(window, toward, 0.22),
        "Selection": accent,
        "SelectionText": readable_on(accent),
        "Header": header,
        "HeaderText": readable_on(header) if abs(luminance(header) - luminance(text)) < 0.4 else text,
        "GroupLine": mix(window, toward, 0.2),
        "CheckMark": accent,
        "ScrollTrack": mix(window, toward, 0.06),
        "ScrollThumb": mix(window, toward, 0.3),
        "Accent": accent,
        "RowAlternate": mix(field, accent, 0.06),
    }
    return p


def skin(name, palette, corner=3, border=1, gradient=12, check=13, focus=3, striped=0, **overrides):
    palette = dict(palette)
    palette.update(overrides)
    return name, palette, [corner, border, gradient, check, focus, striped]


# The login artwork's colours (tools/gen_pictures.py).
NAVY = (8, 36, 64)
BLUE = (12, 66, 110)
TEAL = (14, 124, 134)
TEAL_BRIGHT = (26, 166, 164)
INK = (27, 39, 56)
CARD = (244, 247, 250)
FIELD_BORDER = (200, 211, 223)


def falcon_teal():
    p = derive((234, 241, 245), INK, TEAL, field=WHITE, header=BLUE)
    return skin(
        "Falcon Teal", p, corner=4, border=1, gradient=18, check=14, focus=3, striped=1,
        Control=TEAL, ControlHover=mix(TEAL, TEAL_BRIGHT, 0.45), ControlPressed=mix(TEAL, NAVY, 0.35),
        ControlText=WHITE, ControlBorder=mix(TEAL, NAVY, 0.45), Focus=NAVY,
        DisabledFace=(214, 224, 230), DisabledText=(132, 148, 164),
        FieldBorder=FIELD_BORDER, Selection=TEAL, SelectionText=WHITE,
        Header=BLUE, HeaderText=WHITE, GroupLine=(190, 206, 218), WindowText=INK,
        CheckMark=TEAL, ScrollTrack=(222, 231, 237), ScrollThumb=(150, 178, 196),
        Accent=TEAL_BRIGHT, RowAlternate=(240, 247, 248))


def all_skins():
    s = []
    # 1-10: light, one accent each.
    light = [
        ("Paper Blue", (240, 240, 240), (30, 30, 30), (0, 102, 204)),
        ("Meadow", (238, 243, 234), (34, 48, 30), (60, 140, 60)),
        ("Coral", (248, 240, 236), (60, 34, 30), (214, 88, 64)),
        ("Lavender", (242, 238, 248), (44, 36, 64), (120, 88, 190)),
        ("Sand", (244, 238, 224), (64, 52, 32), (176, 128, 40)),
        ("Sky", (232, 242, 250), (24, 44, 64), (40, 140, 220)),
        ("Rose", (250, 238, 242), (70, 30, 44), (200, 60, 110)),
        ("Slate Light", (228, 232, 236), (30, 36, 44), (84, 104, 128)),
        ("Mint", (232, 248, 242), (24, 60, 48), (24, 160, 120)),
        ("Amber", (250, 246, 232), (60, 44, 10), (230, 140, 0)),
    ]
    for i, (name, w, t, a) in enumerate(light):
        s.append(skin(name, derive(w, t, a), corner=(i % 4) * 2, gradient=8 + i % 3 * 6, check=13 + i % 3))
    # 11-18: light with neutral buttons.
    neutral = [
        ("Classic Grey", (236, 236, 236), (0, 0, 0), (0, 84, 166)),
        ("Warm Grey", (238, 234, 230), (40, 36, 32), (150, 90, 50)),
        ("Cool Grey", (230, 234, 240), (28, 32, 44), (60, 90, 160)),
        ("Linen", (246, 242, 234), (50, 44, 36), (120, 100, 70)),
        ("Ice", (240, 246, 250), (20, 40, 60), (70, 150, 200)),
        ("Olive", (234, 236, 224), (40, 44, 24), (110, 120, 40)),
        ("Steel", (220, 226, 232), (20, 28, 36), (70, 100, 130)),
        ("Porcelain", (250, 250, 250), (20, 20, 20), (100, 100, 100)),
    ]
    for i, (name, w, t, a) in enumerate(neutral):
        s.append(skin(name, derive(w, t, a, buttons="neutral"), corner=2 + i % 3 * 3, gradient=20 - i * 4,
                      striped=i % 2))
    # 19-27: dark.
    dark = [
        ("Night", (32, 34, 38), (220, 222, 226), (64, 140, 230)),
        ("Graphite", (44, 46, 50), (230, 230, 230), (120, 170, 90)),
        ("Midnight Navy", (14, 28, 48), (214, 226, 240), (40, 150, 220)),
        ("Plum Dark", (40, 28, 44), (234, 220, 240), (190, 110, 220)),
        ("Forest Dark", (22, 36, 28), (214, 236, 220), (70, 180, 110)),
        ("Ember", (38, 26, 22), (240, 224, 214), (230, 110, 50)),
        ("Deep Teal", (12, 40, 44), (210, 236, 236), (30, 180, 176)),
        ("Carbon", (20, 20, 20), (200, 200, 200), (160, 160, 160)),
        ("Dusk", (48, 40, 60), (236, 228, 244), (240, 150, 90)),
    ]
    for i, (name, w, t, a) in enumerate(dark):
        s.append(skin(name, derive(w, t, a, buttons="accent" if i % 2 == 0 else "neutral"), corner=i % 3 * 3,
                      gradient=-10 + i % 4 * 8, striped=1 - i % 2))
    # 28-29: high contrast.
    s.append(skin("High Contrast Black", derive(BLACK, WHITE, (255, 255, 0), field=BLACK, buttons="neutral"),
                  corner=0, border=2, gradient=0, check=16, focus=2,
                  Control=BLACK, ControlHover=(0, 0, 128), ControlPressed=(0, 128, 128), ControlText=WHITE,
                  ControlBorder=WHITE, Focus=(255, 255, 0), FieldBorder=WHITE, GroupLine=WHITE,
                  Selection=(0, 255, 255), SelectionText=BLACK, Header=BLACK, HeaderText=(255, 255, 0),
                  DisabledText=(0, 255, 0), ScrollThumb=WHITE, CheckMark=(255, 255, 0)))
    s.append(skin("High Contrast White", derive(WHITE, BLACK, (0, 0, 160), field=WHITE, buttons="neutral"),
                  corner=0, border=2, gradient=0, check=16, focus=2,
                  Control=WHITE, ControlHover=(220, 220, 255), ControlPressed=(180, 180, 180),
                  ControlText=BLACK, ControlBorder=BLACK, Focus=(0, 0, 160), FieldBorder=BLACK,
                  GroupLine=BLACK, Selection=(0, 0, 160), SelectionText=WHITE, Header=BLACK,
                  HeaderText=WHITE, DisabledText=(96, 96, 96), ScrollThumb=BLACK))
    # 30: the program's.
    s.append(falcon_teal())
    # 31-33: the brand's colours in other moods.
    s.append(skin("Falcon Navy", derive((22, 40, 62), (222, 232, 242), TEAL_BRIGHT, header=NAVY), corner=4,
                  gradient=14, striped=1))
    s.append(skin("Falcon Card", derive(CARD, INK, BLUE, buttons="neutral", header=(220, 230, 238)), corner=6,
                  gradient=10))
    s.append(skin("Falcon Lagoon", derive((226, 240, 240), (16, 48, 52), TEAL_BRIGHT), corner=8, gradient=24,
                  check=15, striped=1))
    assert len(s) == 33
    return s


def encode(name, palette, metrics):
    colours = b"".join(struct.pack("<I", c[0] | c[1] << 8 | c[2] << 16) for c in (palette[r] for r in COLOUR_ROLES))
    for value, (low, high) in zip(metrics, METRIC_RANGES):
        assert low <= value <= high, (name, value)
    body = colours + b"".join(struct.pack("<h", m) for m in metrics) + name.encode("ascii")
    size = 32 + len(body)
    counts = struct.pack("<HHH", len(COLOUR_ROLES), len(METRICS), len(name)) + bytes(10)
    after_checksum = counts + body
    checksum = 2166136261
    for b in after_checksum:
        checksum = ((checksum ^ b) * 16777619) & 0xFFFFFFFF
    return b".SHE" + struct.pack("<HHII", 1, 32, size, checksum) + after_checksum


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", default=os.path.join(os.path.dirname(__file__), "..", "resources", "skins"))
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    files = [encode(*s) for s in all_skins()]
    assert len(set(files)) == 33, "every skin differs"
    for number, data in enumerate(files, 1):
        with open(os.path.join(args.out, "skin%02d.she" % number), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
