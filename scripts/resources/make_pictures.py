#!/usr/bin/python3
"""Writes the pictures of the start-up and shut-down windows: resources/images/loading.png and saving.png.
The window shows the picture alone, so the picture carries its message. Also the info window's picture, a
short guide to the default skin (resources/images/info.png and its "@2x" twin), and the plain black picture behind the karaoke
singers list on the video output, resources/images/black160x90.png.

Run it through scripts/make-resources.sh (needs python3-cairo).
"""

import os
import sys

import cairo

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import skin_art as art  # noqa: E402

WIDTH, HEIGHT = 480, 200


def card(ctx, width, height):
    """The dark ground and the raised panel every picture here is drawn on."""
    art.source(ctx, art.BG)
    ctx.paint()
    art.rounded_rect(ctx, 10, 10, width - 20, height - 20, 10)
    art.source(ctx, art.PANEL)
    ctx.fill_preserve()
    ctx.set_line_width(1)
    art.source(ctx, art.PANEL_EDGE)
    ctx.stroke()


def picture(path, title, message, progress):
    surface = cairo.ImageSurface(cairo.FORMAT_RGB24, WIDTH, HEIGHT)
    ctx = cairo.Context(surface)
    card(ctx, WIDTH, HEIGHT)
    ctx.save()
    ctx.translate(36, 34)
    art.logo(ctx, 200, 40)
    ctx.restore()
    ctx.select_font_face("DejaVu Sans", cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_BOLD)
    ctx.set_font_size(20)
    art.source(ctx, art.TEXT)
    ctx.move_to(36, 112)
    ctx.show_text(title)
    ctx.select_font_face("DejaVu Sans", cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_NORMAL)
    ctx.set_font_size(13)
    art.source(ctx, art.TEXT_DIM)
    ctx.move_to(36, 136)
    ctx.show_text(message)
    # A bar that suggests work under way.
    art.rounded_rect(ctx, 36, 156, WIDTH - 72, 6, 3)
    art.source(ctx, art.INSET)
    ctx.fill()
    g = cairo.LinearGradient(36, 0, WIDTH - 36, 0)
    g.add_color_stop_rgba(0, *art.rgb(art.BLUE))
    g.add_color_stop_rgba(1, *art.rgb(art.AMBER))
    art.rounded_rect(ctx, 36, 156, (WIDTH - 72) * progress, 6, 3)
    ctx.set_source(g)
    ctx.fill()
    surface.write_to_png(path)


# The info window's guide: one line per area of the default skin, its name in the area's colour.
GUIDE = [
    ("Browser", "open a folder, pick a track, press LOAD on a deck", art.TEXT),
    ("Decks", "play, cue, sync, loops and eight hot cues each", art.BLUE),
    ("Effects", "two slots per deck: pick an effect, switch it ON", art.AMBER),
    ("Mixer", "gain, EQ, filter, crossfader and headphone cue", art.GREEN),
    ("Sampler", "eight pads; loop one with its switch", art.VIOLET),
    ("REC", "records the master output to a file you choose", art.RED),
]
INFO_WIDTH, INFO_HEIGHT = 470, 300


def info_picture(path, scale=1):
    """The guide at scale 1, or its "@2x" twin for double-resolution screens (same layout, twice the
    pixels)."""
    surface = cairo.ImageSurface(cairo.FORMAT_RGB24, INFO_WIDTH * scale, INFO_HEIGHT * scale)
    ctx = cairo.Context(surface)
    ctx.scale(scale, scale)
    card(ctx, INFO_WIDTH, INFO_HEIGHT)
    ctx.save()
    ctx.translate(30, 28)
    art.logo(ctx, 180, 36)
    ctx.restore()
    ctx.select_font_face("DejaVu Sans", cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_BOLD)
    ctx.set_font_size(15)
    art.source(ctx, art.TEXT_DIM)
    ctx.move_to(30, 94)
    ctx.show_text("The default skin at a glance")
    y = 126
    for name, text, colour in GUIDE:
        art.rounded_rect(ctx, 30, y - 12, 6, 14, 2)
        art.source(ctx, colour)
        ctx.fill()
        ctx.select_font_face("DejaVu Sans", cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_BOLD)
        ctx.set_font_size(12)
        art.source(ctx, art.TEXT)
        ctx.move_to(44, y)
        ctx.show_text(name)
        ctx.select_font_face("DejaVu Sans", cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_NORMAL)
        ctx.set_font_size(12)
        art.source(ctx, art.TEXT_DIM)
        ctx.move_to(112, y)
        ctx.show_text(text)
        y += 26
    surface.write_to_png(path)


def main():
    resources = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources")
    folder = os.path.join(resources, "images")
    os.makedirs(folder, exist_ok=True)
    picture(os.path.join(folder, "loading.png"), "Loading...", "Loading database and settings. Please wait.",
            0.62)
    picture(os.path.join(folder, "saving.png"), "Saving...", "Saving database and settings. Please wait.",
            0.38)
    info_picture(os.path.join(folder, "info.png"))
    info_picture(os.path.join(folder, "info@2x.png"), 2)
    black = cairo.ImageSurface(cairo.FORMAT_RGB24, 160, 90)
    ctx = cairo.Context(black)
    ctx.set_source_rgb(0, 0, 0)
    ctx.paint()
    black.write_to_png(os.path.join(folder, "black160x90.png"))


if __name__ == "__main__":
    main()
