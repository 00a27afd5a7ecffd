#!/usr/bin/python3
"""Writes the default skin "Orvel": resources/skins/orvel.xml and its images in resources/skins/orvel/.

The skin is laid out by constraints: every panel is a stack of rows, so it follows the window's size. The
design size is 1280 x 720 skin points; the catalogue offers image sets for 16:9, 16:10 and 4:3 windows at
0.7, 1 and 1.5 times that size (the loader scales every coordinate of the skin by the chosen set's width
over 1280, so each set is the same sheet drawn at that scale).

How the layout is built (see the stack and priority helpers below):
- A stack's children keep their own size across the stack (alignment Center) unless they are meant to
  stretch; along the stack exactly one child of each row is flexible (a spacer, a text or a display), so
  every row takes the width it is given without stretching a picture.
- Priorities: pictures and fixed containers hug and resist at 750 (far above the window's own pull of
  10000 = 100 x 100, so they keep their size); flexible parts at 1. Texts measure themselves when drawn,
  so they are weak along their row and keep their natural height.
- A panel is a group without a stack holding a solid background and the content stack, tied to the
  panel's edges by constraints (a background cannot be a container).

Run it through scripts/make-resources.sh.
"""

import math
import os
import re
import sys
from xml.sax.saxutils import quoteattr

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import cairo  # noqa: E402
import skin_art as art  # noqa: E402
from skin_sheet import Coord, Sheet  # noqa: E402

DESIGN_W, DESIGN_H = 1280, 720
SHEET_WIDTH = 560

# Image sets: (aspect ratio name, ratio, [(width, height)]); each width selects the sheet of its scale.
SCALES = {0.7: "orvel-896.png", 1.0: "orvel-1280.png", 1.5: "orvel-1920.png"}
ASPECT_RATIOS = [
    ("16:9", 1.778, [(896, 504), (1280, 720), (1920, 1080)]),
    ("16:10", 1.6, [(896, 560), (1280, 800), (1920, 1200)]),
    ("4:3", 1.333, [(896, 672), (1280, 960), (1920, 1440)]),
]

FIXED = (750, 750)  # content hugging, compression resistance
FLEX = (1, 1)
# A pane beside a splitter: it keeps the width the user dragged it to (its own width, laid out again after
# each drag) over the flexible parts, but gives way to the fixed controls of its neighbours, so that a drag
# stops where the track table's tool rows need their room instead of pressing them together.
PANE = (700, 700)
FONT = "Arial"

sheet = Sheet(SHEET_WIDTH)
constraints = []


# ---- elements ---------------------------------------------------------------------------------------------


class El:
    def __init__(self, tag, action, deck=None, children=None, **attrs):
        self.tag = tag
        self.attrs = {"action": action}
        if deck is not None:
            self.attrs["deck"] = deck
        for k, v in attrs.items():
            if v is not None:
                self.attrs[k] = v
        self.children = children or []

    @property
    def action(self):
        return self.attrs["action"]

    def write(self, out, depth):
        pad = "  " * depth
        attrs = " ".join("%s=%s" % (k, quoteattr(fmt(v))) for k, v in self.attrs.items())
        if self.children:
            out.append("%s<%s %s>" % (pad, self.tag, attrs))
            for c in self.children:
                c.write(out, depth + 1)
            out.append("%s</%s>" % (pad, self.tag))
        else:
            out.append("%s<%s %s/>" % (pad, self.tag, attrs))


def fmt(v):
    if isinstance(v, Coord):
        v = v.value()
    if isinstance(v, bool):
        return "yes" if v else "no"
    if isinstance(v, float):
        return ("%.2f" % v).rstrip("0").rstrip(".")
    return str(v)


def priorities(h, v):
    return {"pCHh": h[0], "pCRh": h[1], "pCHv": v[0], "pCRv": v[1]}


def ref(node):
    """(action, deck) of an element for a constraint: skin-script names take deck -2."""
    if node.action.startswith("_"):
        return node.action, -2
    return node.action, node.attrs.get("deck", -1)


def constrain(a, attr_a, b, attr_b, constant=0, relation="eq", multiplier=1):
    a_action, a_deck = ref(a)
    c = {"action1": a_action, "deck1": a_deck, "attr1": attr_a, "relation": relation}
    if b is not None:
        b_action, b_deck = ref(b)
        c.update({"action2": b_action, "deck2": b_deck, "attr2": attr_b, "multiplier": multiplier})
    c["constant"] = constant
    constraints.append(c)


def stack(name, axis, children, spacing=4, align="Center", dist="Fill", h=FLEX, v=FIXED):
    return El("group", "_" + name, children=children, stack_axis=axis, stack_distribution=dist,
              stack_alignment=align, stack_spacing=spacing, **priorities(h, v))


def hstack(name, children, spacing=4, align="Center", h=FLEX, v=FIXED):
    return stack(name, "Horizontal", children, spacing, align, h=h, v=v)


def vstack(name, children, spacing=4, align="Fill", h=FLEX, v=FIXED):
    return stack(name, "Vertical", children, spacing, align, h=h, v=v)


def spacer(name, w=2, h=2, hp=FLEX, vp=FLEX):
    return El("group", "_" + name, width=w, height=h, **priorities(hp, vp))


def strut(name, h, w=2):
    """A fixed sliver that gives a row of texts its height."""
    return spacer(name, w, h, FIXED, FIXED)


def panel(name, content, colour, pad=6, radius=6, bleed=0):
    """A background of one colour behind a content stack, the content inset by pad on every side.

    A solid background's outermost pixels are only half covered; bleed widens it by that many pixels on
    every side, so that a background filling the window has no see-through edge."""
    bg = El("backsolid", "_%s_bg" % name, width=2 * pad, height=2 * pad, color=colour,
            roundrectradius=radius, **priorities(FLEX, FLEX))
    wrapper = El("group", "_" + name, children=[bg, content], **priorities(FLEX, FLEX))
    for attr, constant in (("Leading", -bleed), ("Top", -bleed), ("Width", 2 * bleed), ("Height", 2 * bleed)):
        constrain(bg, attr, wrapper, attr, constant)
    constrain(content, "Leading", wrapper, "Leading", pad)
    constrain(content, "Top", wrapper, "Top", pad)
    constrain(content, "Trailing", wrapper, "Trailing", -pad)
    constrain(content, "Bottom", wrapper, "Bottom", -pad)
    return wrapper


def text(action, deck, w, size, colour, align="left", bold=False, flex=True, h=None, **extra):
    """A text label: flexible along its row (or at its natural width), at its natural height."""
    if h is None:
        h = math.ceil(size * 1.12)  # the height the label measures for itself once drawn
    return El("textarea", action, deck, width=w, height=h, transparent=True, fontcolor=colour,
              fontname=FONT, fontsize=size, fontalign=align, fontstyle="bold" if bold else None,
              **extra, **priorities(FLEX if flex else FIXED, FIXED))


# ---- controls with pictures -------------------------------------------------------------------------------

STATE_ATTRS = {"up": ("upx", "upy"), "over": ("overx", "overy"), "down": ("downx", "downy"),
               "sel": ("selx", "sely"), "oversel": ("overselx", "oversely"),
               "downsel": ("downselx", "downsely")}


def button(action, deck, w, h, lit=art.BLUE, switch=False, size=11, lamp=None, caption_colour=None,
           round_=False, shown_lit=False, caption=None, zorder=None, chip=None, **extra):
    """A button with a picture for each state. shown_lit draws it lit in every state (the tab of
    the page shown); caption gives a skin-script button its text; chip makes it a swatch of that colour,
    without its caption (its hint names it)."""
    attrs = dict(extra)
    key = "button:%s:%s:%s:%s:%d:%d" % ("round" if round_ else "plate", lit, lamp, chip, w, h)
    for state in art.STATES:
        picture_state = ("sel" if state in ("up", "over") else "downsel") if shown_lit else state
        x, y = sheet.add(key + ":" + picture_state, w, h, (lambda st: lambda ctx, ww, hh: (
            art.round_button(ctx, ww, hh, st, lit) if round_
            else art.plate(ctx, ww, hh, st, lit, lamp=lamp, chip=chip)))(picture_state))
        ax, ay = STATE_ATTRS[state]
        attrs[ax], attrs[ay] = x, y
    colour = caption_colour or art.TEXT
    return El("button", action, deck, width=w, height=h, isswitch=True if switch else None,
              showlabel=chip is None, transparent=True, fontcolor=colour, fontcolorpressed="#ffffff", fontcolorswitched="#ffffff",
              fontname=FONT, fontsize=size, fontstyle="bold", fontalign="center", caption=caption,
              zorder=zorder, **attrs, **priorities(FIXED, FIXED))


def _english_labels():
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources", "languages",
                        "english.xml")
    labels = {}
    with open(path, encoding="utf-8") as f:
        for action, value in re.findall(r'<label action="([^"]+)" value="([^"]*)"', f.read()):
            labels[action] = value
    return labels


LABELS = _english_labels()


def caption_width(words, size):
    """The width a bold caption needs, measured with the font the skin names, plus the plate's margins."""
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, 8, 8)
    ctx = cairo.Context(surface)
    ctx.select_font_face(FONT, cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_BOLD)
    ctx.set_font_size(size)
    return math.ceil(ctx.text_extents(words).x_advance) + 12


def fit(action, deck, h=22, size=9, least=26, **kw):
    """A button as wide as its English caption needs."""
    w = max(least, caption_width(LABELS.get(action, ""), size))
    return button(action, deck, w, h, size=size, **kw)


def fader(action, deck, w, h, cursor, lit, centre=False, ticks=10, fill=True):
    """A slider with a track, a lit slot for the filled part (unless fill is off) and a cap. cursor is the
    cap's length along the track."""
    vertical = h > w
    key = "fader:%d:%d:%s:%s" % (w, h, lit, centre)
    up = sheet.add(key + ":up", w, h,
                   lambda ctx, ww, hh: art.fader_track(ctx, ww, hh, vertical, None, centre, ticks))
    if fill:
        sel = sheet.add(key + ":sel", w, h, lambda ctx, ww, hh: art.fader_track(ctx, ww, hh, vertical, lit))
    else:
        sel = up  # a filled part pictured by the track itself is not drawn
    cw, ch = (w, cursor) if vertical else (cursor, h)
    cap_up = sheet.add("cap:%d:%d:up" % (cw, ch), cw, ch,
                       lambda ctx, ww, hh: art.fader_cap(ctx, ww, hh, vertical, False))
    cap_over = sheet.add("cap:%d:%d:over" % (cw, ch), cw, ch,
                         lambda ctx, ww, hh: art.fader_cap(ctx, ww, hh, vertical, True))
    return El("slider", action, deck, width=w, height=h, upx=up[0], upy=up[1], selx=sel[0], sely=sel[1],
              cursorwidth=cw, cursorheight=ch, cursorupx=cap_up[0], cursorupy=cap_up[1],
              cursoroverx=cap_over[0], cursorovery=cap_over[1], **priorities(FIXED, FIXED))


def knob(action, deck, size, lit=art.BLUE):
    key = "knob:%d:%s" % (size, lit)
    up = sheet.add(key + ":up", size, size, lambda ctx, w, h: art.knob(ctx, w, h, "up"))
    over = sheet.add(key + ":over", size, size, lambda ctx, w, h: art.knob(ctx, w, h, "over"))
    sel = sheet.add(key + ":sel", size, size, lambda ctx, w, h: art.knob(ctx, w, h, "sel", lit))
    ring, ring_w, cap, pointer, length = art.knob_geometry(size)
    return El("slider", action, deck, width=size, height=size, isknob=True, upx=up[0], upy=up[1],
              overx=over[0], overy=over[1], selx=sel[0], sely=sel[1], radius=round(pointer, 1),
              cursorsize=max(2, round(length)), useline=True, linewidth=2, cursorcolor=art.TEXT,
              focusedcursorcolor="#ffffff", innerradius=round(ring - ring_w - 0.5, 1),
              **priorities(FIXED, FIXED))


def meter(action, deck, w, h, step=4):
    pos = sheet.add("meter:%d:%d" % (w, h), w, h, lambda ctx, ww, hh: art.meter(ctx, ww, hh, step))
    return El("vumeter", action, deck, width=w, height=h, upx=pos[0], upy=pos[1], granularity=step,
              **priorities(FIXED, FIXED))


def picture(name, w, h, draw):
    pos = sheet.add("picture:" + name, w, h, draw)
    return El("image", "_" + name, width=w, height=h, upx=pos[0], upy=pos[1], **priorities(FIXED, FIXED))


# ---- the panels -------------------------------------------------------------------------------------------


def top_bar():
    return hstack("topbar", [
        picture("logo", 112, 24, art.logo),
        spacer("top_space"),
        El("textarea", "background_tasks_remaining", width=110, height=14, transparent=True,
           fontcolor=art.TEXT_DIM, fontname=FONT, fontsize=11, fontalign="right",
           **priorities(FIXED, FIXED)),
        meter("vm_cpu", None, 48, 8, step=2),
        text("time", None, 64, 12, art.TEXT_DIM, "center", flex=False),
        text("record_time", None, 44, 12, art.RED, "center", bold=True, flex=False),
        button("recording_audio", None, 48, 24, lit=art.RED, switch=True),
        button("talkover", None, 52, 24, lit=art.AMBER, switch=True),
        button("limiter", None, 52, 24, lit=art.GREEN, switch=True),
        button("learn", None, 52, 24, switch=True),
        button("show_hints", None, 52, 24, switch=True),
        button("about", None, 52, 24),
        button("cfg", None, 72, 24),
        spacer("top_gap", 8, 2, FIXED, FLEX),
        button("minimize", None, 24, 24),
        button("maximize", None, 24, 24),
        button("close", None, 24, 24, lit=art.RED),
        strut("top_strut", 30),
    ], spacing=6)


def waveforms():
    rows = []
    for deck, colour in enumerate(art.DECK_COLOURS):
        display = El("sounddisplay", "sd_deck", deck, width=600, height=52, datacolor=colour,
                     dataflashcolor=art.RED, cuecolor=art.AMBER if deck == 0 else art.BLUE,
                     loopcolor=art.GREEN, cursorcolor="#ffffff", pCHh=1, pCRh=1, pCHv=750, pCRv=2)
        rows.append(panel("wave%d" % deck, display, art.INSET, pad=2, radius=4))
        constraints.append({"action1": "sd_deck", "deck1": deck, "attr1": "Height", "relation": "ge",
                            "constant": 24})
    # The waveforms give up height first when the window is too short for everything.
    return vstack("waves", rows, spacing=2, v=(750, 1))


def deck_panel(deck):
    d = "AB"[deck]
    accent = art.DECK_COLOURS[deck]
    title_row = hstack("info1_" + d, [
        text("label_deck", deck, 60, 12, accent, bold=True, flex=False),
        text("deck_titlename", deck, 200, 15, art.TEXT, bold=True),
        text("deck_pitch_key_label", deck, 72, 12, art.TEXT_DIM, "right", flex=False),
        text("deck_bpm", deck, 72, 18, art.TEXT, "right", bold=True, flex=False),
        strut("info1s_" + d, 26),
    ], spacing=8)
    artist_row = hstack("info2_" + d, [
        text("deck_artistname", deck, 200, 12, art.TEXT_DIM),
        text("deck_elapsed", deck, 64, 12, art.TEXT, "right", flex=False),
        text("deck_remained", deck, 64, 12, accent, "right", flex=False),
        strut("info2s_" + d, 16),
    ], spacing=8)
    cursor = sheet.add("poscursor", 4, 32, art.position_cursor)
    position = El("slider", "deck_pos", deck, width=400, height=32, datacolor=accent, cursorwidth=4,
                  cursorheight=32, cursorupx=cursor[0], cursorupy=cursor[1], **priorities(FLEX, FIXED))
    overview = panel("overview" + d, position, art.INSET, pad=2, radius=4)
    pitch = vstack("pitchcol" + d, [
        fader("deck_pitch", deck, 32, 100, 14, accent, centre=True, ticks=8),
        text("deck_pitch_tempo", deck, 44, 11, art.TEXT, "center", flex=False),
    ], spacing=4, align="Center", h=FIXED)
    wheel_pos = sheet.add("platter:%d" % deck, 124, 124, lambda ctx, w, h: art.platter(ctx, w, h, accent))
    centre_pos = sheet.add("platter-centre:%d" % deck, 124, 124,
                           lambda ctx, w, h: art.platter_centre(ctx, w, h, accent))
    wheel = El("wheel", "deck_wheel", deck, width=124, height=124, transparentwheelx=wheel_pos[0],
               transparentwheely=wheel_pos[1], defimgx=centre_pos[0], defimgy=centre_pos[1],
               showartwork=True, clipartwork=True, **priorities(FIXED, FIXED))
    play_up = sheet.add("playlive:up", 64, 64, lambda ctx, w, h: art.playlive_face(ctx, w, h, "up"))
    play_down = sheet.add("playlive:down", 64, 64, lambda ctx, w, h: art.playlive_face(ctx, w, h, "down"))
    play = El("playlive", "deck_playlive", deck, width=64, height=64, upx=play_up[0], upy=play_up[1],
              downx=play_down[0], downy=play_down[1], radius=30, cursorsize=4, cursorcolor="#2b3a31",
              trailcursorcolor=art.GREEN, **priorities(FIXED, FIXED))
    transport = vstack("transport" + d, [
        hstack("tr1" + d, [
            button("deck_load", deck, 52, 24, lit=accent),
            button("deck_sync", deck, 52, 24, lit=accent),
            button("deck_key_lock", deck, 52, 24, lit=accent, switch=True),
            button("deck_bend_down", deck, 24, 24, lit=accent, size=13),
            button("deck_bend_up", deck, 24, 24, lit=accent, size=13),
        ], h=FIXED),
        hstack("tr2" + d, [
            button("deck_reverse", deck, 52, 24, lit=accent, switch=True),
            button("deck_brake", deck, 52, 24, lit=accent, switch=True),
            button("deck_reset_pitch", deck, 52, 24, lit=accent),
            button("deck_sd_zoom_less", deck, 24, 24, lit=accent, size=13),
            button("deck_sd_zoom_more", deck, 24, 24, lit=accent, size=13),
        ], h=FIXED),
        hstack("tr3" + d, [
            button("deck_cue", deck, 64, 64, lit=art.AMBER, size=13, caption_colour=art.AMBER, round_=True),
            play,
        ], spacing=16, h=FIXED),
    ], spacing=6, align="Center", h=FIXED)
    gap = spacer("ctlspace" + d)
    parts = [pitch, wheel, gap, transport] if deck == 0 else [transport, gap, wheel, pitch]
    controls = hstack("controls" + d, parts, spacing=8)
    hot_cues = hstack("hotcues" + d, [
        button("deck_cuepos_%d" % (i + 1), deck, 46, 24, lit=art.CUE_COLOURS[i], lamp=art.CUE_COLOURS[i])
        for i in range(8)
    ] + [spacer("hotspace" + d)])
    loops = hstack("loops" + d, [
        text("label_loop", deck, 36, 11, art.TEXT_DIM, bold=True, flex=False),
        button("deck_loop_in_end", deck, 40, 24, lit=accent),
        button("deck_loop_out", deck, 40, 24, lit=accent),
        button("deck_loop_reloop", deck, 56, 24, lit=accent),
    ] + [button(a, deck, 30, 24, lit=accent, switch=True)
         for a in ("deck_loop_half", "deck_loop_1", "deck_loop_2", "deck_loop_4", "deck_loop_8", "deck_loop_16")]
        + [spacer("loopspace" + d)])
    fx = []
    for unit in (1, 2):
        fx += [
            El("dropdownlist", "deck_fx%d_choose_fx" % unit, deck, width=76, height=22, backcolor="#262b33",
               fontcolor=art.TEXT, fontcolorinactive=art.TEXT_DIM, showdownarrow=True, fontname=FONT,
               fontsize=11, fontalign="left", fontoffsetx=6, **priorities(FIXED, FIXED)),
            button("deck_fx%d_toggle" % unit, deck, 30, 22, lit=accent, switch=True, size=10),
            knob("deck_fx%d_drywet" % unit, deck, 26, accent),
            knob("deck_fx%d_param1" % unit, deck, 26, accent),
            knob("deck_fx%d_param2" % unit, deck, 26, accent),
        ]
        if unit == 1:
            fx.append(spacer("fxspace" + d))
    effects = hstack("fx" + d, fx)
    content = vstack("deck" + d + "_in", [title_row, artist_row, overview, controls, hot_cues, loops, effects,
                                         spacer("deckend" + d)], spacing=4, v=FLEX)
    return panel("deck" + d, content, art.PANEL)


def channel_strip(deck):
    d = "AB"[deck]
    accent = art.DECK_COLOURS[deck]
    blocks = []
    for label, action, kill in (("label_gain", "deck_gain", None), ("label_eqhigh", "deck_eq_high", "deck_kill_high"),
                                ("label_eqmid", "deck_eq_mid", "deck_kill_mid"),
                                ("label_eqlow", "deck_eq_low", "deck_kill_low"),
                                ("label_filter", "deck_cutoff_filter", None)):
        side = (button(kill, deck, 30, 18, lit=art.RED, switch=True, size=9) if kill
                else spacer("%s_%s_free" % (action, d), 30, 18, FIXED, FIXED))
        blocks.append(vstack("%s_%s" % (action, d), [
            text(label, deck, 40, 10, art.TEXT_DIM, "center", bold=True, flex=False),
            hstack("%s_%s_row" % (action, d), [knob(action, deck, 36, accent), side], spacing=2, h=FIXED),
        ], spacing=1, align="Center", h=FIXED))
    knobs = vstack("knobs" + d, blocks, spacing=4, align="Center", h=FIXED)
    level = hstack("level" + d, [
        meter("vm_deck", deck, 6, 200),
        fader("deck_volume", deck, 28, 200, 16, accent),
    ], spacing=3, h=FIXED)
    faders = vstack("fadercol" + d, [
        button("deck_monitor", deck, 40, 22, lit=art.AMBER, switch=True, size=10),
        level,
    ], spacing=6, align="Center", h=FIXED)
    return hstack("strip" + d, [knobs, faders], spacing=4, align="Top", h=FIXED)


def mixer_panel():
    centre = vstack("mixcentre", [
        text("label_gain_master", None, 60, 10, art.TEXT_DIM, "center", bold=True, flex=False),
        knob("master_volume", None, 44, art.GREEN),
        text("label_gain_monitor", None, 60, 10, art.TEXT_DIM, "center", bold=True, flex=False),
        knob("monitor_volume", None, 38, art.AMBER),
        text("label_pfl_mix", None, 60, 10, art.TEXT_DIM, "center", bold=True, flex=False),
        knob("cue_pgm_mix", None, 34, art.AMBER),
        hstack("mastermeters", [meter("vm_masterl", None, 6, 76), meter("vm_masterr", None, 6, 76)],
               spacing=3, h=FIXED),
    ], spacing=4, align="Center", h=FIXED)
    strips = hstack("strips", [channel_strip(0), centre, channel_strip(1)], spacing=8, align="Top", h=FIXED)
    crossfader = vstack("xfader", [fader("crossfader", None, 180, 26, 16, art.TEXT_DIM, centre=True, fill=False)],
                        align="Center")
    content = vstack("mixer_in", [strips, crossfader, spacer("mixend")], spacing=6, h=FIXED, v=FLEX)
    return panel("mixer", content, art.PANEL)


def browser_panel(with_commands=False):
    icons = sheet.add("icons", 240, 20, lambda ctx, w, h: art.icon_strip(ctx, w, h, 20, 11))
    # Narrow as drawn and flexible, so that the search row does not hold the browser wider than dragged.
    search = El("editarea", "et_search", width=100, height=24, backcolor="#0b0d10", fontcolor=art.TEXT,
                fontname=FONT, fontsize=12, fontalign="left", **priorities(FLEX, FIXED))
    search_row = hstack("searchrow", [search, fit("search_stop", None, h=24, least=24)], spacing=4)
    tree = El("browser", "browser", width=204, height=120, fontcolor=art.TEXT, cursorcolor="#4a5261",
              cursorcoloractive=art.BLUE, linecolor1=art.PANEL, linecolor2="#1a1e24", fontname=FONT,
              fontsize=12, linesize=24, iconx=icons[0], icony=icons[1], iconsize=20, iconspace=0,
              **priorities(FLEX, FLEX))
    constraints.append({"action1": "browser", "deck1": -1, "attr1": "Height", "relation": "ge",
                        "constant": 40})
    content = vstack("browser_in", [search_row, tree] + ([list_commands()] if with_commands else []), spacing=4,
                     h=PANE, v=FLEX)
    return panel("browserpanel", content, art.PANEL, pad=4)


def sampler_panel():
    rows = [hstack("samplerhead", [
        text("label_sampler", None, 80, 11, art.TEXT_DIM, bold=True),
        fader("sampler_master_volume", None, 80, 18, 8, art.GREEN, ticks=4),
        strut("samplerheads", 20),
    ], h=FIXED)]
    for i in range(1, 9):
        rows.append(hstack("sampler%d" % i, [
            button("sampler%d_play" % i, None, 26, 22, lit=art.GREEN, size=11),
            text("sampler%d_name" % i, None, 80, 11, art.TEXT),
            button("sampler%d_loop" % i, None, 40, 22, lit=art.BLUE, switch=True, size=9),
            fader("sampler%d_vol" % i, None, 56, 22, 8, art.GREEN, ticks=4),
        ], h=FIXED))
    content = vstack("sampler_in", rows + [spacer("samplerend")], spacing=2, h=FIXED, v=FLEX)
    return panel("samplerpanel", content, art.PANEL, pad=4)


def track_table(action, w, h_priorities):
    table = El("list", action, width=w, height=120, fontcolor=art.TEXT, fontcolorsort=art.BLUE,
               fontcolorloaded="#6b7380", cursorcolor="#4a5261", cursorcoloractive=art.BLUE,
               linecolor1="#121519", linecolor2="#171b20", fontname=FONT, fontsize=12, linesize=36,
               **priorities(h_priorities, FLEX))
    constraints.append({"action1": action, "deck1": -1, "attr1": "Height", "relation": "ge",
                        "constant": 40})
    return table


def side_panel(beside_splitter=True):
    """The side table: the automix queue or, for a karaoke show, the singers' rotation, chosen by its two
    tabs, with the button that calls the next singer to deck A; below it automix on and off and the fades
    it makes (to deck A, to the other deck now, to deck B). Beside its splitter it keeps the width the
    user dragged it to; elsewhere it gives way first when the window is narrow."""
    tabs = hstack("sidetabs", [
        button("sidelist_automix_list", None, 72, 22, lit=art.GREEN, size=10),
        button("sidelist_rotation_list", None, 66, 22, lit=art.VIOLET, size=10),
        spacer("sidetabspace"),
        button("load_next_singer", None, 92, 22, lit=art.VIOLET, size=10),
    ])
    automix = hstack("automix", [
        button("autodj", None, 72, 22, lit=art.GREEN, switch=True, size=10),
        spacer("automixspace"),
        button("autodj_to_left", None, 40, 22, lit=art.DECK_COLOURS[0], size=10),
        button("autodj_next", None, 52, 22, lit=art.GREEN, size=10),
        button("autodj_to_right", None, 40, 22, lit=art.DECK_COLOURS[1], size=10),
    ])
    # The two rows stretch with their spacers: held at their own widths they pulled the pane narrower.
    # The splitter left of the side table moves only while the table stays wider than 300 points: at 330 the
    # user drags it either way (at 250 no drag could widen it past 300, so it never moved).
    pane = PANE if beside_splitter else (PANE[0], FLEX[1])
    content = vstack("side_in", [tabs, track_table("sidelist", 330, pane), automix], spacing=4, h=pane,
                     v=FLEX)
    return panel("sidepanel", content, art.PANEL, pad=4)


def dropdown(action, deck, w, h=22, size=11):
    return El("dropdownlist", action, deck, width=w, height=h, backcolor="#262b33", fontcolor=art.TEXT,
              fontcolorinactive=art.TEXT_DIM, showdownarrow=True, fontname=FONT, fontsize=size, fontalign="left",
              fontoffsetx=6, **priorities(FIXED, FIXED))


def caption(name, words, w, size=10, colour=art.TEXT_DIM, align="left", flex=False):
    """A skin-script text that names a row or a group of controls."""
    return text("_" + name, None, w, size, colour, align, bold=True, flex=flex, caption=words)


def button_row(name, title, controls, title_w=56, spacing=3):
    """A row of controls after its title, ending in a spacer so that the row takes any width."""
    head = [caption(name + "_t", title, title_w, size=9)] if title else []
    return hstack(name, head + controls + [spacer(name + "_end")], spacing=spacing)


# ---- pages ------------------------------------------------------------------------------------------------

# The switchable area under the decks: each page is a whole skin of its own that differs only there, and
# the page tabs change to it through the skin's script. (skin name, file, tab caption)
PAGES = [
    ("Orvel", "orvel", "LIBRARY"),
    ("Orvel Pads", "orvel-pads", "PADS"),
    ("Orvel Effects", "orvel-effects", "EFFECTS"),
    ("Orvel Sampler", "orvel-sampler", "SAMPLER"),
    ("Orvel Mixer", "orvel-mixer", "MIXER"),
    ("Orvel Video", "orvel-video", "VIDEO MIX"),
]


def page_tabs(current):
    tabs = []
    for name, file_name, words in PAGES:
        key = file_name.replace("-", "_")
        if file_name == current:
            tabs.append(button("_page_" + key, None, 68, 24, lit=art.BLUE, shown_lit=True, caption=words, size=10))
        else:
            tabs.append(button("_page_" + key, None, 68, 24, lit=art.BLUE, caption=words, size=10,
                               onmouseup="callNode('skinChange', -1, '%s.xml');" % file_name))
    # The video window's button hides while the window is shown: last in the column, where its place
    # joins the free space under it rather than leaving a gap between controls.
    video = button("enable_video", None, 68, 24, lit=art.VIOLET, size=10)
    return vstack("pagetabs", tabs + [spacer("pagetabs_gap", 2, 6, FIXED, FIXED), video, spacer("pagetabs_end")],
                  spacing=4, align="Center", h=FIXED, v=FLEX)


def splitter(action):
    """The gap between two panels, which the user drags to share the width between them; it draws nothing
    (the pointer turns into the resize arrows over it)."""
    return El("image", action, width=6, height=40, issplitter=True, **priorities(FIXED, FLEX))


def list_tools():
    """The track table's tools: adding, editing and removing tracks, the list's order and moving the cursor
    row, the media filter, and the row colours as swatches. Each row fits the table at the least width its
    splitters leave it (300 points)."""
    rows = [
        [fit(a, None, h=20) for a in ("add", "add_dir", "remove", "clear", "list_tag_edit", "show_info_window")],
        [fit(a, None, h=20) for a in ("list_sort", "shuffle", "drag_top", "drag_up", "drag_down", "drag_bottom")],
        [fit(a, None, h=20, switch=True, lit=art.GREEN) for a in ("list_filter_all", "list_filter_audio",
                                                                  "list_filter_video", "list_filter_karaoke")],
        [fit("list_color_clear", None, h=20)]
        + [button("list_color_%d" % i, None, 26, 20, lit=art.CUE_COLOURS[i - 1], chip=art.CUE_COLOURS[i - 1])
           for i in range(1, 8)],
    ]
    return vstack("listtools", [hstack("tools%d" % i, r + [spacer("tools%d_end" % i)], spacing=2)
                                for i, r in enumerate(rows)], spacing=2)


def list_commands():
    """The browser's list commands under its tree, the preview of the cursor row, the random pick, and the
    skin and controller reloads."""
    rows = [
        [fit(a, None) for a in ("list_new", "list_delete", "list_import")],
        # REC is a switch, as the top bar's is: its release carries the switch's new state, which starts the
        # recording (on) or stops it (off); a plain button's release stopped a recording that never began.
        [fit("list_export", None), fit("recording", None, switch=True, lit=art.RED)]
        + [fit(a, None) for a in ("reload_skin", "reload_midi")],
        [fit("ss_preview", None, switch=True, lit=art.AMBER), fader("preview", None, 56, 22, 8, art.AMBER, ticks=4),
         # RANDOM is a switch too: the automix's random pick follows the state its release carries.
         fit("random", None, switch=True, lit=art.AMBER)],
    ]
    return vstack("listcmds", [hstack("listcmds%d" % i, r + [spacer("listcmds%d_end" % i)], spacing=3)
                               for i, r in enumerate(rows)], spacing=3)


def library_page():
    table = vstack("tablecol", [list_tools(), track_table("playlist", 460, FLEX)], spacing=4, v=FLEX)
    return hstack("library", [browser_panel(with_commands=True), splitter("img_splitter_browser"), table,
                              splitter("img_splitter_list"), side_panel(), sampler_panel()],
                  spacing=2, align="Fill", v=FLEX)


def pads_panel(deck):
    d = "AB"[deck]
    accent = art.DECK_COLOURS[deck]

    def b(action, w=40, **kw):
        return button(action, deck, w, 22, lit=kw.pop("lit", accent), size=kw.pop("size", 10), **kw)

    rows = [
        button_row("pcues" + d, "CUES 9-16", [b("deck_cuepos_%d" % i, lit=art.CUE_COLOURS[(i - 1) % 8],
                                               lamp=art.CUE_COLOURS[(i - 1) % 8]) for i in range(9, 17)]),
        button_row("pclear1" + d, "CLEAR 1-8", [b("deck_clearcuepos_%d" % i, lit=art.RED) for i in range(1, 9)]),
        button_row("pclear2" + d, "CLEAR 9-16", [b("deck_clearcuepos_%d" % i, lit=art.RED) for i in range(9, 17)]),
        button_row("pinout" + d, "CUE", [b("deck_setcue", 56), b("deck_cuepos_clear", 56, lit=art.RED),
                                         b("deck_cue_in", 52), b("deck_clearcuein", 48, lit=art.RED),
                                         b("deck_cue_out", 56), b("deck_clearcueout", 48, lit=art.RED)]),
        # A slot's lamp lights while it holds a loop, as a hot cue's does while it is the deck's cue.
        button_row("ploops" + d, "LOOPS", [b("deck_loop%d" % i, 44, lit=art.GREEN, lamp=art.GREEN, size=9)
                                           for i in range(1, 9)]),
        button_row("ploopsc" + d, "CLEAR", [b("deck_loop%d_clear" % i, lit=art.RED) for i in range(1, 9)]),
        button_row("psize" + d, "LOOP", [b(a, 36, switch=a.startswith("deck_loop_") and a[10:] in
                                           ("sixteenth", "eighth", "quarter", "32"))
                                         for a in ("deck_loop_sixteenth", "deck_loop_eighth", "deck_loop_quarter",
                                                   "deck_loop_32", "deck_loop_less", "deck_loop_more",
                                                   "deck_loop_prev", "deck_loop_next")]
                   + [b("deck_loop_mode", 44, switch=True), b("deck_loop_out_or_reloop", 40)]),
        button_row("pmove" + d, "MOVE", [b(a, 36) for a in ("deck_skip_beat_prev", "deck_skip_beat",
                                                          "deck_skip_bar_prev", "deck_skip_bar",
                                                          "deck_search_left", "deck_search_right", "deck_rev",
                                                          "deck_fwd")]
                   + [b("deck_back_to_top", 40), b("deck_scratch", 60, switch=True)]),
        button_row("ptempo" + d, "TEMPO", [b("deck_match", 44), b("deck_sync_to_a", 46), b("deck_sync_to_b", 46),
                                           b("deck_key_down", 38), b("deck_key_up", 38),
                                           fader("deck_pitch_key", deck, 60, 22, 8, accent, centre=True, ticks=4),
                                           b("deck_edit_bpm", 36),
                                           text("deck_edit_bpm_value", deck, 40, 11, art.TEXT, "center", flex=False),
                                           b("deck_unload", 44, lit=art.RED)]),
    ]
    art_pos = sheet.add("cover:56", 56, 56, art.cover_frame)
    cover = El("image", "img_album_art", deck, width=56, height=56, upx=art_pos[0], upy=art_pos[1],
               **priorities(FIXED, FIXED))
    ring_up = sheet.add("ring:56:%s:up" % accent, 56, 56, lambda ctx, w, h: art.progress_ring(ctx, w, h, False, accent))
    ring_on = sheet.add("ring:56:%s:on" % accent, 56, 56, lambda ctx, w, h: art.progress_ring(ctx, w, h, True, accent))
    ring = El("rounded_progress", "deck_progress", deck, width=56, height=56, upx=ring_up[0], upy=ring_up[1],
              overx=ring_up[0], overy=ring_up[1], selx=ring_on[0], sely=ring_on[1], innerradius=22,
              **priorities(FIXED, FIXED))
    beat_up = sheet.add("beats:56:up", 56, 12, lambda ctx, w, h: art.beat_cells(ctx, w, h, False))
    beat_on = sheet.add("beats:56:on", 56, 12, lambda ctx, w, h: art.beat_cells(ctx, w, h, True))
    beats = El("beatpos", "deck_beatpos", deck, width=56, height=12, upx=beat_up[0], upy=beat_up[1],
               onx=beat_on[0], ony=beat_on[1], **priorities(FIXED, FIXED))
    diff_up = sheet.add("beatdiff:56:up", 56, 8, lambda ctx, w, h: art.beat_diff_bar(ctx, w, h, False))
    diff_on = sheet.add("beatdiff:56:on", 56, 8, lambda ctx, w, h: art.beat_diff_bar(ctx, w, h, True))
    diff = El("beatdiff", "deck_beatdiff", deck, width=56, height=8, upx=diff_up[0], upy=diff_up[1],
              onx=diff_on[0], ony=diff_on[1], **priorities(FIXED, FIXED))
    side = vstack("pside" + d, [caption("pdeck" + d, "DECK " + d, 56, 11, accent, "center"),
                                cover, ring, beats, diff, spacer("psideend" + d)],
                  spacing=4, align="Center", h=FIXED, v=FLEX)
    grid = vstack("prows" + d, rows + [spacer("prowsend" + d)], spacing=2, v=FLEX)
    return panel("pads" + d, hstack("pads_in" + d, [grid, side], spacing=6, align="Fill", v=FLEX), art.PANEL,
                 pad=4)


def pads_page():
    a, b = pads_panel(0), pads_panel(1)
    constrain(a, "Width", b, "Width")
    return hstack("padspage", [a, b], spacing=4, align="Fill", v=FLEX)


def effects_panel(deck):
    d = "AB"[deck]
    accent = art.DECK_COLOURS[deck]
    field = sheet.add("xypad:%s" % accent, 120, 120, lambda ctx, w, h: art.xy_pad(ctx, w, h, accent))
    cur_up = sheet.add("xycursor:%s:up" % accent, 20, 20, lambda ctx, w, h: art.xy_cursor(ctx, w, h, accent, False))
    cur_over = sheet.add("xycursor:%s:over" % accent, 20, 20,
                         lambda ctx, w, h: art.xy_cursor(ctx, w, h, accent, True))
    pad = El("xypad", "deck_padfx", deck, width=120, height=120, upx=field[0], upy=field[1], cursorwidth=20,
             cursorheight=20, cursorupx=cur_up[0], cursorupy=cur_up[1], cursoroverx=cur_over[0],
             cursorovery=cur_over[1], **priorities(FIXED, FIXED))

    def b(action, w=None, **kw):
        if w is None:
            return fit(action, deck, lit=kw.pop("lit", accent), size=kw.pop("size", 9), **kw)
        return button(action, deck, w, 22, lit=kw.pop("lit", accent), size=kw.pop("size", 10), **kw)

    axes = vstack("fxaxes" + d, [
        caption("fxpadt" + d, "PAD  X / Y", 120, colour=accent),
        pad,
        hstack("fxx" + d, [caption("fxxt" + d, "X", 12), b("deck_audio_fx_x_prev", 22),
                           dropdown("deck_padfx_choose_px", deck, 70), b("deck_audio_fx_x_next", 22)], spacing=2,
               h=FIXED),
        hstack("fxy" + d, [caption("fxyt" + d, "Y", 12), b("deck_audio_fx_y_prev", 22),
                           dropdown("deck_padfx_choose_py", deck, 70), b("deck_audio_fx_y_next", 22)], spacing=2,
               h=FIXED),
        spacer("fxaxesend" + d),
    ], spacing=3, align="Leading", h=FIXED, v=FLEX)
    names = ("deck_fx_cutofflp", "deck_fx_cutoffhp", "deck_fx_flanger", "deck_fx_echo", "deck_fx_beatwaw",
             "deck_fx_reverb", "deck_fx_bitcrusher", "deck_fx_pan", "deck_fx_delay", "deck_fx_tremolo")
    switches = [button(a, deck, 74, 24, lit=accent, switch=True, size=9) for a in names]
    grid = vstack("fxgrid" + d, [caption("fxgridt" + d, "EFFECTS ON / OFF", 150, colour=accent)] + [
        hstack("fxg%d%s" % (i, d), switches[2 * i:2 * i + 2], spacing=3, h=FIXED) for i in range(5)
    ] + [spacer("fxgridend" + d)], spacing=3, align="Leading", h=FIXED, v=FLEX)
    slots = [caption("fxslott" + d, "SLOTS", 150, colour=accent)]
    for unit in (1, 2):
        slots.append(hstack("fxslot%d%s" % (unit, d), [
            caption("fxslot%dn%s" % (unit, d), "SLOT %d" % unit, 40),
            b("deck_fx%d_prev" % unit, 24), b("deck_fx%d_next" % unit, 24),
        ], spacing=3, h=FIXED))
    slots.append(spacer("fxslotsend" + d))
    column = vstack("fxslots" + d, slots, spacing=3, align="Leading", h=FIXED, v=FLEX)
    content = hstack("fx_in" + d, [axes, grid, column, spacer("fxend" + d)], spacing=12, align="Fill", v=FLEX)
    return panel("fxpanel" + d, content, art.PANEL, pad=6)


def effects_page():
    a, b = effects_panel(0), effects_panel(1)
    constrain(a, "Width", b, "Width")
    return hstack("fxpage", [a, b], spacing=4, align="Fill", v=FLEX)


def sampler_page():
    head = hstack("spagehead", [
        text("label_sampler", None, 80, 11, art.TEXT_DIM, bold=True, flex=False),
        fader("sampler_master_volume", None, 100, 20, 8, art.GREEN, ticks=4),
        spacer("spagehead_gap"),
    ] + sum([[caption("sendt%d" % deck, "SEND LOOP " + "AB"[deck], 80, colour=art.DECK_COLOURS[deck], align="right"),
              dropdown("dropdown_send_loop_to", deck, 84), dropdown("dropdown_send_loop_to2", deck, 84)]
             for deck in (0, 1)], []) + [strut("spageheads", 22)], spacing=6)
    rows = [head]
    for i in range(1, 9):
        n = "sampler%d" % i

        def b(action, w=None, **kw):
            return fit(action, None, lit=kw.pop("lit", art.GREEN), **kw) if w is None else button(
                action, None, w, 22, lit=kw.pop("lit", art.GREEN), size=10, **kw)

        rows.append(hstack("sp%d" % i, [
            b(n + "_play", 26),
            text(n + "_name", None, 120, 11, art.TEXT, flex=False),
            b(n + "_instant", 24, lit=art.BLUE),
            b(n + "_stop", lit=art.RED),
            b(n + "_loop", lit=art.BLUE, switch=True),
            b(n + "_sync", lit=art.BLUE, switch=True),
            b(n + "_monitor", lit=art.AMBER, switch=True),
            b(n + "_rec", lit=art.RED, switch=True),
            b(n + "_load"),
            dropdown("dropdown_%s_beats" % n, None, 64),
            text(n + "_bpm_val", None, 52, 11, art.TEXT_DIM, "right", flex=False),
            caption(n + "_post", "POS", 26),
            fader(n + "_pos", None, 90, 22, 6, art.GREEN, ticks=4),
            caption(n + "_volt", "VOL", 26),
            fader(n + "_vol", None, 80, 22, 8, art.GREEN, ticks=4),
            caption(n + "_pitcht", "PITCH", 34),
            knob(n + "_pitch", None, 22, art.BLUE),
            caption(n + "_filtert", "FILTER", 38),
            knob(n + "_filter", None, 22, art.AMBER),
            strut(n + "_s", 22),
            spacer(n + "_end"),
        ], spacing=5))
    return panel("samplerpage", vstack("spage_in", rows + [spacer("spage_end")], spacing=2, v=FLEX), art.PANEL,
                 pad=6)


def knob_block(name, title, action, size, lit, kill=None):
    parts = [caption(name + "_t", title, 50, align="center"), knob(action, None, size, lit)]
    if kill:
        parts.append(button(kill, None, 34, 18, lit=art.RED, switch=True, size=9))
    return vstack(name, parts, spacing=2, align="Center", h=FIXED)


def mixer_page():
    mic = vstack("micin", [
        text("label_microphone", None, 120, 11, art.TEXT_DIM, bold=True, flex=False),
        hstack("microw", [
            knob_block("micgain", "GAIN", "mic_gain", 32, art.GREEN),
            knob_block("michigh", "HIGH", "mic_eq_high", 32, art.GREEN, "mic_kill_high"),
            knob_block("micmid", "MID", "mic_eq_mid", 32, art.GREEN, "mic_kill_mid"),
            knob_block("miclow", "LOW", "mic_eq_low", 32, art.GREEN, "mic_kill_low"),
            meter("vm_microphone", None, 6, 110),
            fader("microphone_volume", None, 28, 110, 16, art.GREEN),
        ], spacing=8, align="Top", h=FIXED),
        spacer("micend"),
    ], spacing=6, align="Leading", h=FIXED, v=FLEX)
    master = vstack("masterin", [
        caption("mastert", "MASTER AND PHONES", 160),
        hstack("masterrow", [
            knob_block("mgain", "GAIN", "master_gain", 32, art.GREEN),
            knob_block("mbal", "BALANCE", "master_balance", 32, art.GREEN),
            knob_block("mon1", "PHONES 1", "monitor_gain", 32, art.AMBER),
            knob_block("mon2", "PHONES 2", "monitor_gain2", 32, art.AMBER),
        ], spacing=8, align="Top", h=FIXED),
        hstack("masterbtns", [fit("phones_split", None, switch=True, lit=art.AMBER),
                              fit("onair", None, switch=True, lit=art.RED)], spacing=4, h=FIXED),
        hstack("mastermode", [caption("mmodet", "OUTPUT", 48), fader("master_mode", None, 90, 22, 8, art.BLUE, ticks=4),
                              text("master_mode_text", None, 90, 11, art.TEXT, flex=False)], spacing=4, h=FIXED),
        hstack("masterkmode", [caption("mkmodet", "VOCALS", 48),
                               fader("master_karaoke_mode", None, 90, 22, 8, art.VIOLET, centre=True, ticks=2),
                               text("master_karaoke_mode_text", None, 90, 11, art.TEXT, flex=False)], spacing=4,
               h=FIXED),
        spacer("masterend"),
    ], spacing=5, align="Leading", h=FIXED, v=FLEX)
    curve = El("cfcurve", "cfcurve", width=120, height=72, leftcolor=art.BLUE, rightcolor=art.AMBER, linewidth=2,
               **priorities(FIXED, FIXED))
    xf = vstack("xfin", [
        caption("xft", "CROSSFADERS", 120),
        hstack("xfrow", [curve, vstack("xfcurve", [
            caption("xfcurvet", "CURVE", 40),
            knob("cf_curve", None, 32, art.TEXT_DIM),
            text("cf_curve_val", None, 40, 11, art.TEXT, "center", flex=False),
        ], spacing=2, align="Center", h=FIXED)], spacing=8, align="Top", h=FIXED),
        hstack("xfaudio", [caption("xfat", "AUDIO", 44), fader("cf_audio", None, 120, 22, 12, art.TEXT_DIM,
                                                                centre=True, fill=False)], spacing=4, h=FIXED),
        hstack("xfvideo", [caption("xfvt", "VIDEO", 44), fader("cf_video", None, 120, 22, 12, art.VIOLET,
                                                                centre=True, fill=False)], spacing=4, h=FIXED),
        fit("lock_crossfaders", None, switch=True),
        spacer("xfend"),
    ], spacing=5, align="Leading", h=FIXED, v=FLEX)
    decks = []
    for deck in (0, 1):
        d = "AB"[deck]
        accent = art.DECK_COLOURS[deck]
        decks.append(vstack("deckin" + d, [
            caption("deckint" + d, "DECK " + d, 80, colour=accent),
            hstack("cfa" + d, [caption("cfat" + d, "FADER", 40)] + [
                fit(a, deck, switch=True, lit=accent, least=30)
                for a in ("deck_cfassign_left", "deck_cfassign_thru", "deck_cfassign_right")], spacing=3, h=FIXED),
            hstack("input" + d, [caption("inputt" + d, "INPUT", 40)] + [
                fit(a, deck, switch=True, lit=accent)
                for a in ("deck_analogin", "deck_timecodein", "deck_timecode_relative")], spacing=3, h=FIXED),
            spacer("deckinend" + d),
        ], spacing=5, align="Leading", h=FIXED, v=FLEX))
    content = hstack("mixpage_in", [mic, master, xf] + decks + [spacer("mixpage_end")], spacing=12, align="Fill",
                     v=FLEX)
    return panel("mixpage", content, art.PANEL, pad=6)


def screen(name, video):
    """A video picture on a dark ground, which shows while there is no picture."""
    return panel(name, video, art.INSET, pad=0, radius=2)


def video_page():
    previews = []
    for deck in (0, 1):
        d = "AB"[deck]
        previews.append(vstack("vdeck" + d, [
            caption("vdeckt" + d, "DECK " + d, 80, colour=art.DECK_COLOURS[deck]),
            screen("vdeckscreen" + d, El("video", "deck_video", deck, width=160, height=90, **priorities(FIXED, FIXED))),
            dropdown("dropdown_video_fx", deck, 160),
            spacer("vdeckend" + d),
        ], spacing=4, align="Leading", h=FIXED, v=FLEX))
    output = vstack("vout", [
        caption("voutt", "OUTPUT", 80),
        screen("voutscreen", El("video", "video_preview", width=192, height=108, **priorities(FIXED, FIXED))),
        hstack("vxf", [caption("vxft", "VIDEO XF", 56), fader("cf_video", None, 130, 22, 12, art.VIOLET, centre=True,
                                                              fill=False)], spacing=4, h=FIXED),
        spacer("voutend"),
    ], spacing=4, align="Leading", h=FIXED, v=FLEX)
    show = vstack("vshow", [
        caption("vshowt", "SHOW", 80),
        hstack("vtrans", [caption("vtranst", "TRANSITION", 66), dropdown("dropdown_video_transition", None, 130)],
               spacing=4, h=FIXED),
        hstack("vover", [caption("vovert", "OVERLAY", 66), dropdown("dropdown_video_overlay", None, 130)],
               spacing=4, h=FIXED),
        hstack("vshader", [caption("vshadert", "VISUALS", 66), dropdown("dropdown_video_shader", None, 130)],
               spacing=4, h=FIXED),
        hstack("vbtns", [fit("enable_video_overlays", None, switch=True, lit=art.VIOLET),
                         fit("show_video_overlays", None, lit=art.VIOLET), fit("enable_karaoke", None, lit=art.VIOLET)],
               spacing=4, h=FIXED),
        hstack("vkmode", [caption("vkmodet", "VOCALS", 48),
                          fader("master_karaoke_mode", None, 90, 22, 8, art.VIOLET, centre=True, ticks=2),
                          text("master_karaoke_mode_text", None, 80, 11, art.TEXT, flex=False)], spacing=4, h=FIXED),
        hstack("vfiller", [caption("vfillert", "FILLER", 48),
                           fader("filler_player_volume", None, 90, 22, 8, art.GREEN, ticks=4)], spacing=4, h=FIXED),
        spacer("vshowend"),
    ], spacing=4, align="Leading", h=FIXED, v=FLEX)
    content = hstack("vpage_in", [previews[0], output, previews[1], show, spacer("vpage_end")], spacing=14,
                     align="Fill", v=FLEX)
    return hstack("videopage", [panel("vpage", content, art.PANEL, pad=6), side_panel(beside_splitter=False)],
                  spacing=4, align="Fill", v=FLEX)


PAGE_CONTENT = {"orvel": library_page, "orvel-pads": pads_page, "orvel-effects": effects_page,
                "orvel-sampler": sampler_page, "orvel-mixer": mixer_page, "orvel-video": video_page}


def skin(page):
    deck_a, deck_b = deck_panel(0), deck_panel(1)
    constrain(deck_a, "Width", deck_b, "Width")
    decks = hstack("decks", [deck_a, mixer_panel(), deck_b], spacing=4, align="Fill")
    bottom = hstack("bottom", [page_tabs(page), PAGE_CONTENT[page]()], spacing=4, align="Fill", v=FLEX)
    main = vstack("main", [top_bar(), waveforms(), decks, bottom], spacing=4, v=FLEX)
    app = panel("app", main, art.BG, pad=4, radius=0, bleed=1)
    return app


# ---- output -----------------------------------------------------------------------------------------------


def write_xml(path, skin_name, root_group, skin_constraints):
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           "<!-- Written by scripts/resources/make_skin.py: change that script and run",
           "     scripts/make-resources.sh rather than editing this file. -->",
           '<skin skinname=%s targetversion="3" screenwidth="%d" screenheight="%d" useconstraints="yes"'
           ' hintfontsize="11">' % (quoteattr(skin_name), DESIGN_W, DESIGN_H),
           "  <aspectratios_supported>"]
    for name, ratio, sizes in ASPECT_RATIOS:
        out.append('    <aspectratio_supported name="%s" aspectratio="%.3f">' % (name, ratio))
        for w, h in sizes:
            image = SCALES[round(w / DESIGN_W, 3)]
            out.append('      <image name="orvel/%s" resolutionx="%d" resolutiony="%d" images="1"/>'
                       % (image, w, h))
        out.append("    </aspectratio_supported>")
    out.append("  </aspectratios_supported>")
    out.append('  <window action="main" stack_axis="Vertical" stack_distribution="Fill" stack_alignment="Fill"'
               ' stack_spacing="0" pCHh="1" pCRh="1" pCHv="1" pCRv="1">')
    root_group.write(out, 2)
    for c in skin_constraints:
        attrs = " ".join("%s=%s" % (k, quoteattr(fmt(v))) for k, v in c.items())
        out.append("    <constraint %s/>" % attrs)
    out.append("  </window>")
    out.append("</skin>")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


def main():
    resources = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources")
    skins = os.path.join(resources, "skins")
    images = os.path.join(skins, "orvel")
    os.makedirs(images, exist_ok=True)
    # Every page draws on the one sheet: the pictures are packed once all pages are built.
    built = []
    for skin_name, file_name, _ in PAGES:
        del constraints[:]
        root = skin(file_name)
        built.append((skin_name, file_name, root, list(constraints)))
    sheet.pack()
    for skin_name, file_name, root, skin_constraints in built:
        write_xml(os.path.join(skins, file_name + ".xml"), skin_name, root, skin_constraints)
    for factor, name in sorted(SCALES.items()):
        w, h = sheet.render(factor, os.path.join(images, name))
        print("skins/orvel/%s: %d x %d" % (name, w, h))


if __name__ == "__main__":
    main()
