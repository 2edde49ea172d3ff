#!/usr/bin/python3
"""Draws the launcher's two pictures: the window background and the program icon.

Run with Debian's Python, which has Pillow (package python3-pil):

    /usr/bin/python3 assets/draw_pictures.py

It rewrites fondo.jpg, fondo@2x.jpg, icono.png and icono@2x.png next to this
script, and the icon at the larger sizes a menu or a software centre shows:
icono-64.png, icono-128.png and icono-256.png; and, for Windows, the small
sizes drawn for their size: icono-16.png to icono-40.png. Everything is drawn from a fixed random seed, so a second run gives the
same files. The only font used is Liberation Sans Bold from Debian's
fonts-liberation2 package.
"""

import io
import math
import random
from pathlib import Path

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont, ImageMath

HERE = Path(__file__).resolve().parent
FONT_BOLD = "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf"

# The background is laid out in the window's own 400-pixel units and drawn four
# times larger, so that both the 1x and the 2x file come from a downsample.
UNIT = 400
SS = 4
SIZE = UNIT * SS

TITLE = (
    "Cálculo de ángulos asociados a la",
    "geometría de iluminación y observación",
    "de una imagen RIV-K VNTX",
)
MAKER = "QUERNA"
# The installed icon's sizes beyond the window's own 48 and 96 pixels.
ICON_SIZES = (64, 128, 256)
# The sizes Windows shows beneath 48 pixels (title bar, taskbar, lists, at
# each screen density), each drawn for its size.
SMALL_ICON_SIZES = (16, 20, 24, 32, 40)


def px(v):
    """Window units to working pixels."""
    return int(round(v * SS))


# --- noise -------------------------------------------------------------------

def value_noise(rng, size, cells):
    """Smooth noise in 0..1 ('F' image): a random grid blown up bicubically."""
    grid = Image.frombytes("L", (cells + 3, cells + 3), rng.randbytes((cells + 3) ** 2))
    # The outer cells are cropped away: bicubic edges clamp and look flat.
    big = grid.convert("F").resize((size * (cells + 3) // cells,) * 2, Image.BICUBIC)
    off = (big.width - size) // 2
    big = big.crop((off, off, off + size, off + size))
    return ImageMath.eval("a / 255.0", a=big)


def fbm(rng, size, cells, octaves, gain=0.5):
    """Fractal noise in roughly 0..1 made of `octaves` doublings of detail."""
    total = value_noise(rng, size, cells)
    weight, norm = 1.0, 1.0
    for _ in range(1, octaves):
        cells *= 2
        weight *= gain
        norm += weight
        layer = value_noise(rng, size, min(cells, size // 2))
        total = ImageMath.eval("a + b * w", a=total, b=layer, w=weight)
    return ImageMath.eval("a / n", a=total, n=norm)


def axis_image(values, horizontal):
    """An 'F' image whose pixels carry values[x] (or values[y]) everywhere."""
    n = len(values)
    line = Image.new("F", (n, 1) if horizontal else (1, n))
    line.putdata(values)
    return line.resize((SIZE, SIZE), Image.NEAREST)


def to_l(f_img, lo, hi):
    """Maps an 'F' image's lo..hi onto 0..255 (clipped) as an 'L' image."""
    scale = 255.0 / (hi - lo)
    return ImageMath.eval("convert(min(max((a - lo) * s, 0), 255), 'L')",
                          a=f_img, lo=lo, s=scale)


def gradient_map(l_img, stops):
    """Colours an 'L' image by linear interpolation between (level, rgb) stops."""
    lut = ([], [], [])
    for v in range(256):
        for (a, ca), (b, cb) in zip(stops, stops[1:]):
            if a <= v <= b:
                t = (v - a) / max(b - a, 1)
                for ch in range(3):
                    lut[ch].append(int(round(ca[ch] + (cb[ch] - ca[ch]) * t)))
                break
        else:
            edge = stops[0][1] if v < stops[0][0] else stops[-1][1]
            for ch in range(3):
                lut[ch].append(edge[ch])
    return Image.merge("RGB", [l_img.point(lut[ch]) for ch in range(3)])


def blur_l(l_img, radius_units):
    return l_img.filter(ImageFilter.GaussianBlur(radius_units * SS))


def hillshade(height_f, strength):
    """'L' shading centred on 128, lit from the upper left."""
    shifted = ImageChops.offset(height_f, SS, SS)
    # offset() wraps around; the first rows and columns are made flat instead.
    shifted.paste(height_f.crop((0, 0, SIZE, SS)), (0, 0))
    shifted.paste(height_f.crop((0, 0, SS, SIZE)), (0, 0))
    return ImageMath.eval("convert(min(max(128 + (a - b) * s, 0), 255), 'L')",
                          a=height_f, b=shifted, s=strength)


def grey_rgb(l_img):
    return Image.merge("RGB", [l_img] * 3)


def texture(rng, cells, octaves, amount):
    """Neutral-grey noise for ImageChops.overlay: 128 +- amount levels."""
    n = fbm(rng, SIZE, cells, octaves)
    return ImageMath.eval("convert(min(max(128 + (a - 0.5) * s, 0), 255), 'L')",
                          a=n, s=amount * 4.0)


# --- the background ----------------------------------------------------------

def coast_line(x):
    """Where land begins, going down, at window column x (before noise)."""
    y = 320 + 6 * math.sin(x / 58.0 + 0.6) + 3 * math.sin(x / 23.0 + 1.7)
    y += 22 * math.exp(-((x - 196) / 30.0) ** 2)        # the bay at the river mouth
    y -= 20 * math.exp(-((x + 8) / 34.0) ** 2)          # the western headland
    y -= 8 * math.exp(-((x - 300) / 22.0) ** 2)         # a small cape
    return y


def river_path():
    """The river's centre line in window units, from inland down to the bay."""
    pts = []
    for i in range(81):
        t = i / 80
        y = 404 - t * (404 - 336)
        x = 148 + 50 * t + 12 * math.sin(t * 10.0) * (1 - t) + 3 * math.sin(t * 27.0) * (1 - t)
        pts.append((x, y))
    return pts


def draw_terrain(rng):
    column = [i / SS for i in range(SIZE)]
    row = [i / SS for i in range(SIZE)]
    ys = axis_image(row, horizontal=False)
    coast = axis_image([coast_line(x) for x in column], horizontal=True)

    # Distance-like field in window units: positive on land, negative at sea.
    wobble = fbm(rng, SIZE, 6, 7, gain=0.55)
    land_f = ImageMath.eval("(y - c) + (w - 0.5) * 24", y=ys, c=coast, w=wobble)
    land = blur_l(to_l(land_f, -0.5, 0.5), 0.3)

    river = Image.new("L", (SIZE, SIZE), 0)
    dr = ImageDraw.Draw(river)
    pts = river_path()
    for i, (a, b) in enumerate(zip(pts, pts[1:])):
        w = 1.6 + 3.4 * (i / len(pts)) ** 4
        dr.line([(px(a[0]), px(a[1])), (px(b[0]), px(b[1]))], fill=255, width=px(w))
        dr.ellipse([px(b[0] - w / 2), px(b[1] - w / 2), px(b[0] + w / 2), px(b[1] + w / 2)],
                   fill=255)
    river = blur_l(river, 0.25)
    valley = blur_l(river, 12)

    # Elevation 0..1: a coastal plain rising into ridged hills, cut by the valley.
    hills = fbm(rng, SIZE, 9, 6, gain=0.55)
    ridged = fbm(rng, SIZE, 14, 5, gain=0.5)
    elev = ImageMath.eval(
        "min(max(l - 10, 0) / 40.0, 1.0) * (0.1 + h * 0.5 + (0.5 - abs(g - 0.5)) * 0.9)"
        " - float(v) / 255.0 * 0.9",
        l=land_f, h=hills, g=ridged, v=valley)
    elev_l = to_l(elev, 0.0, 0.85)

    land_rgb = gradient_map(elev_l, [
        (0, (156, 150, 108)), (40, (126, 130, 86)), (95, (92, 108, 64)),
        (150, (66, 88, 52)), (200, (52, 74, 46)), (235, (76, 80, 58)), (255, (116, 108, 90)),
    ])
    fields, field_mask = draw_fields(rng, elev_l, land_f)
    land_rgb = Image.composite(fields, land_rgb, field_mask)
    # Tree canopy and soil patches at two scales.
    land_rgb = ImageChops.overlay(land_rgb, grey_rgb(texture(rng, 40, 3, 26)))
    land_rgb = ImageChops.overlay(land_rgb, grey_rgb(texture(rng, 260, 2, 24)))
    land_rgb = ImageChops.overlay(land_rgb, grey_rgb(hillshade(elev, 2800.0)))

    # Beaches: a thin band at the shore, wider where the noise says so.
    beach_w = fbm(rng, SIZE, 9, 3)
    beach = ImageMath.eval(
        "convert(min(max((0.6 + (w - 0.3) * 9.0 - l) * 200, 0), 255), 'L')", w=beach_w, l=land_f)
    beach = blur_l(beach, 0.35)
    sand = gradient_map(to_l(fbm(rng, SIZE, 60, 3), 0.3, 0.7),
                        [(0, (200, 186, 146)), (255, (234, 224, 192))])
    land_rgb = Image.composite(sand, land_rgb, beach)

    town_rgb, town_mask = draw_town(rng)
    land_rgb = Image.composite(town_rgb, land_rgb, town_mask)

    river_rgb = Image.new("RGB", (SIZE, SIZE), (62, 104, 108))
    land_rgb = Image.composite(river_rgb, land_rgb, river)

    sea_rgb = draw_sea(rng, land_f, land)
    image = Image.composite(land_rgb, sea_rgb, land)
    draw_harbour(image, land)
    return image


def draw_fields(rng, elev_l, land_f):
    """Patchwork of crops on the low ground behind the beaches."""
    layer = Image.new("RGB", (SIZE, SIZE), (96, 110, 64))
    dl = ImageDraw.Draw(layer)
    palette = [(132, 142, 84), (160, 152, 104), (112, 130, 72), (178, 166, 124),
               (100, 120, 66), (162, 142, 106), (124, 128, 78), (146, 152, 96)]
    angle = math.radians(-14)
    ca, sa = math.cos(angle), math.sin(angle)

    def place(x, y):
        return (px(200 + x * ca - y * sa), px(350 + x * sa + y * ca))

    hedge = (96, 106, 66)
    y = -120.0
    while y < 120:
        h = rng.uniform(3.5, 7.0)
        x = -260.0 + rng.uniform(0, 6)
        while x < 260:
            w = rng.uniform(3.0, 9.0)
            colour = tuple(max(0, min(255, c + rng.randint(-8, 8))) for c in rng.choice(palette))
            poly = [place(x, y), place(x + w, y), place(x + w, y + h), place(x, y + h)]
            dl.polygon(poly, fill=colour, outline=hedge, width=1)
            x += w
        y += h
    # Only on the plain: fade the patchwork out as the land rises and near the shore.
    low = elev_l.point(lambda v: 255 if v < 100 else max(0, 255 - (v - 100) * 8))
    inland = ImageMath.eval("convert(min(max((l - 3) * 80, 0), 255), 'L')", l=land_f)
    patchy = to_l(fbm(rng, SIZE, 6, 3), 0.3, 0.45)
    mask = ImageChops.multiply(ImageChops.multiply(low, inland), patchy)
    return layer, blur_l(mask, 0.3)


def draw_town(rng):
    """A small town at the river mouth: blocks of roofs along a street grid."""
    layer = Image.new("RGB", (SIZE, SIZE), (0, 0, 0))
    mask = Image.new("L", (SIZE, SIZE), 0)
    dl, dm = ImageDraw.Draw(layer), ImageDraw.Draw(mask)
    cx, cy = 228, 339
    roofs = [(178, 104, 80), (190, 120, 92), (166, 98, 78), (204, 198, 186),
             (160, 154, 146), (218, 212, 200), (184, 136, 106), (172, 112, 88)]
    angle = math.radians(-12)
    ca, sa = math.cos(angle), math.sin(angle)

    def place(x, y):
        return (px(cx + x * ca - y * sa), px(cy + x * sa + y * ca))

    def quad(x, y, w, h):
        return [place(x, y), place(x + w, y), place(x + w, y + h), place(x, y + h)]

    block = 3.4
    street = 0.35
    for gy in range(-4, 5):
        for gx in range(-7, 7):
            d = math.hypot((gx + 0.5) / 6.5, (gy + 0.5) / 4.2)
            if d > 1.0 + rng.uniform(-0.3, 0.1) or rng.random() < 0.05:
                continue
            x0, y0 = gx * block, gy * block
            dl.polygon(quad(x0, y0, block, block), fill=(138, 134, 126))
            dm.polygon(quad(x0, y0, block, block), fill=235)
            if rng.random() < 0.06:
                dl.polygon(quad(x0 + street, y0 + street, block - 2 * street, block - 2 * street),
                           fill=(92, 118, 70))
                continue
            # Each block is split into a few plots; the outer ones are left half empty.
            cols, rows = rng.choice(((2, 2), (3, 2), (2, 3), (3, 3)))
            inner = block - 2 * street
            for i in range(cols):
                for j in range(rows):
                    if d > 0.7 and rng.random() < 0.35:
                        colour = (170, 164, 140)
                    else:
                        colour = rng.choice(roofs)
                    pw, ph = inner / cols, inner / rows
                    dl.polygon(quad(x0 + street + i * pw, y0 + street + j * ph, pw * 0.92, ph * 0.92),
                               fill=colour)
    # Roads out of town: along the coast both ways and up the valley.
    roads = [
        [(40, 314), (90, 318), (140, 324), (176, 334), (206, 340)],
        [(250, 332), (276, 328), (302, 322)],
        [(230, 352), (238, 370), (230, 388), (236, 404)],
    ]
    for line in roads:
        pts = [(px(x), px(y)) for x, y in line]
        dl.line(pts, fill=(184, 176, 160), width=px(0.6), joint="curve")
        dm.line(pts, fill=170, width=px(0.6), joint="curve")
    return layer, blur_l(mask, 0.15)


def draw_harbour(image, land):
    """A breakwater off the town and a few boats in its lee."""
    d = ImageDraw.Draw(image)
    # Start the breakwater where the shore actually is in that column.
    x = 238
    y = 399.0
    while y > 250 and land.getpixel((px(x), px(y))) > 128:
        y -= 0.25
    pier = [(x, y + 2), (x + 1, y - 8), (x - 8, y - 11)]
    d.line([(px(a), px(b)) for a, b in pier], fill=(186, 184, 176), width=px(1.4),
           joint="curve")
    for bx, by, ang in ((x - 3, y - 3, 1.2), (x - 5.5, y - 6.5, 0.1), (x - 8, y - 3, 0.5)):
        ca, sa = math.cos(ang), math.sin(ang)
        hull = [(-1.0, -0.35), (0.7, -0.35), (1.1, 0), (0.7, 0.35), (-1.0, 0.35)]
        d.polygon([(px(bx + u * ca - v * sa), px(by + u * sa + v * ca)) for u, v in hull],
                  fill=(244, 244, 240))


def draw_sea(rng, land_f, land):
    """Depth-shaded water: turquoise shallows to deep blue open sea."""
    near = blur_l(land, 12)
    shelf = blur_l(land, 3)
    bars = fbm(rng, SIZE, 10, 5)
    # 0 = shore, 255 = open sea; sandbars only disturb the shallows.
    depth = ImageMath.eval(
        "convert(min(max(min(-l, 150) * 1.7 - float(n) * 1.1 - float(s) * 0.6"
        " + (b - 0.5) * 90 * max(1 + l / 50.0, 0), 0), 255), 'L')",
        l=land_f, n=near, s=shelf, b=bars)
    sea = gradient_map(depth, [
        (0, (128, 204, 192)), (26, (76, 172, 184)), (64, (38, 124, 162)),
        (120, (24, 88, 142)), (190, (16, 64, 114)), (255, (10, 46, 92)),
    ])
    # Faint swell and wind texture; kept low so the controls read well on top.
    sea = ImageChops.overlay(sea, grey_rgb(texture(rng, 14, 3, 8)))
    sea = ImageChops.overlay(sea, grey_rgb(texture(rng, 160, 2, 6)))
    # Surf: a bright broken line right at the shore.
    foam = ImageMath.eval(
        "convert(min(max((1.8 + l) * 200, 0), 255) * min(max(-l * 2 + 0.6, 0), 1) * "
        "min(max((f - 0.4) * 5, 0), 1), 'L')",
        l=land_f, f=fbm(rng, SIZE, 60, 3))
    foam = blur_l(foam, 0.3)
    sea = Image.composite(Image.new("RGB", (SIZE, SIZE), (230, 242, 240)), sea, foam)
    return sea


def rounded_panel(size, box, radius, fill):
    """An RGBA layer with one rounded rectangle."""
    layer = Image.new("RGBA", size, (0, 0, 0, 0))
    ImageDraw.Draw(layer).rounded_rectangle(box, radius=radius, fill=fill)
    return layer


def draw_banner(image):
    box = [px(10), px(8), px(390), px(98)]
    shadow = rounded_panel(image.size, [box[0], box[1] + px(1.5), box[2], box[3] + px(2)],
                           px(12), (0, 0, 0, 110))
    shadow = shadow.filter(ImageFilter.GaussianBlur(px(2.5)))
    image.alpha_composite(shadow)
    image.alpha_composite(rounded_panel(image.size, box, px(12), (8, 18, 34, 196)))
    edge = Image.new("RGBA", image.size, (0, 0, 0, 0))
    ImageDraw.Draw(edge).rounded_rectangle(box, radius=px(12), outline=(255, 255, 255, 60),
                                           width=px(0.6))
    image.alpha_composite(edge)

    font = ImageFont.truetype(FONT_BOLD, px(17))
    text = Image.new("RGBA", image.size, (0, 0, 0, 0))
    dt = ImageDraw.Draw(text)
    for i, line in enumerate(TITLE):
        dt.text((px(200), px(30 + i * 22)), line, font=font, fill=(255, 255, 255, 255),
                anchor="ms")
    # Centre the lettering itself (accents and descenders included) in the banner.
    ink = text.getchannel("A").getbbox()
    dy = round((box[1] + box[3]) / 2 - (ink[1] + ink[3]) / 2)
    text = ImageChops.offset(text, 0, dy)
    shadow = Image.new("RGBA", image.size, (0, 0, 0, 0))
    shadow.putalpha(ImageChops.offset(text.getchannel("A"), 0, px(1)).point(lambda v: v * 3 // 4))
    image.alpha_composite(shadow.filter(ImageFilter.GaussianBlur(px(1))))
    image.alpha_composite(text)


def draw_emblem(image):
    box = [px(304), px(314), px(392), px(392)]
    shadow = rounded_panel(image.size, [box[0], box[1] + px(1), box[2], box[3] + px(1.5)],
                           px(9), (0, 0, 0, 120))
    image.alpha_composite(shadow.filter(ImageFilter.GaussianBlur(px(2))))
    image.alpha_composite(rounded_panel(image.size, box, px(9), (250, 252, 255, 226)))

    blue = (18, 72, 168)
    cx, cy, rx, ry = 348, 340, 33, 17
    ellipse = Image.new("L", image.size, 0)
    ImageDraw.Draw(ellipse).ellipse([px(cx - rx), px(cy - ry), px(cx + rx), px(cy + ry)],
                                    fill=255)
    stripes = Image.new("L", image.size, 0)
    ds = ImageDraw.Draw(stripes)
    # Bars thicken towards the bottom and the gaps narrow, to give the disc weight.
    bars = 7
    step = 2 * ry / bars
    for i in range(bars):
        t = i / (bars - 1)
        gap = 1.8 - 0.8 * t
        y0 = cy - ry + i * step + gap / 2
        ds.rectangle([px(cx - rx - 1), px(y0), px(cx + rx + 1), px(y0 + step - gap)], fill=255)
    mark = ImageChops.multiply(ellipse, stripes)
    layer = Image.new("RGBA", image.size, blue + (0,))
    layer.putalpha(mark)
    image.alpha_composite(layer)

    font = ImageFont.truetype(FONT_BOLD, px(15))
    text = Image.new("RGBA", image.size, (0, 0, 0, 0))
    ImageDraw.Draw(text).text((px(cx), px(373)), MAKER, font=font, fill=blue + (255,),
                              anchor="mm")
    image.alpha_composite(text)


def soften_control_area(image):
    """Calms the water behind the text boxes and buttons a little further."""
    mask = Image.new("L", image.size, 0)
    ImageDraw.Draw(mask).rounded_rectangle([px(10), px(104), px(392), px(302)],
                                           radius=px(14), fill=70)
    mask = mask.filter(ImageFilter.GaussianBlur(px(8)))
    calm = image.filter(ImageFilter.GaussianBlur(px(2.5)))
    return Image.composite(calm, image, mask)


def draw_background(seed=1402):
    rng = random.Random(seed)
    image = draw_terrain(rng)
    image = soften_control_area(image).convert("RGBA")
    draw_banner(image)
    draw_emblem(image)
    return image.convert("RGB")


# --- the icon ----------------------------------------------------------------

def draw_icon(size=768):
    """Globe with a sun rising behind it and a satellite in front, on a night sky."""
    rng = random.Random(77)
    s = size / 48.0

    def u(v):
        return v * s

    sky = Image.new("RGB", (size, size), (0, 0, 0))
    dsky = ImageDraw.Draw(sky)
    for y in range(size):
        t = y / size
        dsky.line([(0, y), (size, y)], fill=(int(10 + 14 * t), int(18 + 26 * t), int(48 + 46 * t)))
    for _ in range(18):
        x, y, r = rng.uniform(2, 46), rng.uniform(2, 22), rng.uniform(0.25, 0.5)
        dsky.ellipse([u(x - r), u(y - r), u(x + r), u(y + r)], fill=(220, 230, 255))
    image = sky.convert("RGBA")

    # Sun behind the globe's upper right limb, with a soft corona.
    sx, sy = 33.5, 15.5
    glow = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    dg = ImageDraw.Draw(glow)
    for r, a in ((15, 40), (11, 70), (8.5, 120)):
        dg.ellipse([u(sx - r), u(sy - r), u(sx + r), u(sy + r)], fill=(255, 190, 60, a))
    image.alpha_composite(glow.filter(ImageFilter.GaussianBlur(u(2))))
    rays = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    dr = ImageDraw.Draw(rays)
    for k in range(12):
        ang = math.radians(k * 30 + 15)
        r0, r1 = 8.0, 12.5
        half = math.radians(7)
        dr.polygon([(u(sx + r0 * math.cos(ang - half)), u(sy + r0 * math.sin(ang - half))),
                    (u(sx + r1 * math.cos(ang)), u(sy + r1 * math.sin(ang))),
                    (u(sx + r0 * math.cos(ang + half)), u(sy + r0 * math.sin(ang + half)))],
                   fill=(255, 200, 60, 255))
    dr.ellipse([u(sx - 7), u(sy - 7), u(sx + 7), u(sy + 7)], fill=(255, 214, 80, 255))
    dr.ellipse([u(sx - 5.5), u(sy - 5.5), u(sx + 5.5), u(sy + 5.5)], fill=(255, 236, 140, 255))
    image.alpha_composite(rays)

    # Globe: ocean, continents, lit from the sun's side, with an atmosphere rim.
    gx, gy, gr = 21.0, 28.0, 16.0
    disc = Image.new("L", (size, size), 0)
    ImageDraw.Draw(disc).ellipse([u(gx - gr), u(gy - gr), u(gx + gr), u(gy + gr)], fill=255)
    globe = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    dgl = ImageDraw.Draw(globe)
    dgl.ellipse([u(gx - gr), u(gy - gr), u(gx + gr), u(gy + gr)], fill=(30, 110, 200, 255))
    # Continents: rough polygons, rounded off by blurring and re-thresholding.
    lands = Image.new("L", (size, size), 0)
    dla = ImageDraw.Draw(lands)
    for poly in (
        [(10, 19), (15, 15), (21, 15), (23, 19), (20, 23), (22, 27), (18, 31), (14, 29), (12, 24)],
        [(24, 28), (29, 26), (33, 29), (32, 35), (28, 41), (25, 38), (25, 33)],
        [(26, 15), (31, 14), (34, 18), (30, 20), (27, 19)],
        [(8, 33), (12, 35), (13, 39), (10, 40)],
    ):
        dla.polygon([(u(x), u(y)) for x, y in poly], fill=255)
    lands = lands.filter(ImageFilter.GaussianBlur(u(1.2))).point(
        lambda v: max(0, min(255, (v - 128) * 8 + 128)))
    green = Image.new("RGBA", (size, size), (72, 160, 72, 255))
    green.putalpha(lands)
    globe.alpha_composite(green)
    # Meridian and parallels, faint, to read as a globe rather than a ball.
    grid = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    dgr = ImageDraw.Draw(grid)
    line = (255, 255, 255, 70)
    for k in (-0.5, 0.0, 0.5):
        h = gr * math.sqrt(1 - k * k)
        dgr.ellipse([u(gx - h), u(gy + k * gr - h * 0.28), u(gx + h), u(gy + k * gr + h * 0.28)],
                    outline=line, width=max(1, int(u(0.5))))
    for w in (0.45, 0.85):
        dgr.ellipse([u(gx - gr * w), u(gy - gr), u(gx + gr * w), u(gy + gr)], outline=line,
                    width=max(1, int(u(0.5))))
    dgr.line([(u(gx), u(gy - gr)), (u(gx), u(gy + gr))], fill=line, width=max(1, int(u(0.5))))
    globe.alpha_composite(grid)
    # Light from the upper right, shadow to the lower left.
    shade = Image.new("L", (size, size), 0)
    dsh = ImageDraw.Draw(shade)
    dsh.ellipse([u(gx - gr - 9), u(gy - gr + 6), u(gx + gr - 6), u(gy + gr + 9)], fill=190)
    shade = shade.filter(ImageFilter.GaussianBlur(u(4)))
    dark = Image.new("RGBA", (size, size), (0, 10, 40, 255))
    dark.putalpha(ImageChops.multiply(shade, disc))
    globe.alpha_composite(dark)
    hi = Image.new("L", (size, size), 0)
    ImageDraw.Draw(hi).ellipse([u(gx + 1), u(gy - gr + 2), u(gx + 11), u(gy - 4)], fill=110)
    hi = hi.filter(ImageFilter.GaussianBlur(u(3)))
    light = Image.new("RGBA", (size, size), (255, 255, 255, 255))
    light.putalpha(ImageChops.multiply(hi, disc))
    globe.alpha_composite(light)
    globe.putalpha(ImageChops.multiply(globe.getchannel("A"), disc))
    rim = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    ImageDraw.Draw(rim).ellipse([u(gx - gr - 0.6), u(gy - gr - 0.6), u(gx + gr + 0.6),
                                 u(gy + gr + 0.6)], outline=(140, 200, 255, 200), width=int(u(1.1)))
    image.alpha_composite(rim.filter(ImageFilter.GaussianBlur(u(0.4))))
    image.alpha_composite(globe)
    # Dawn on the limb: the atmosphere lights up on the side facing the sun.
    ring = Image.new("L", (size, size), 0)
    ImageDraw.Draw(ring).ellipse([u(gx - gr - 0.2), u(gy - gr - 0.2), u(gx + gr + 0.2),
                                  u(gy + gr + 0.2)], outline=255, width=int(u(1.6)))
    near_sun = Image.new("L", (size, size), 0)
    ImageDraw.Draw(near_sun).ellipse([u(sx - 13), u(sy - 13), u(sx + 13), u(sy + 13)], fill=255)
    near_sun = near_sun.filter(ImageFilter.GaussianBlur(u(4)))
    dawn = Image.new("RGBA", (size, size), (255, 214, 140, 255))
    dawn.putalpha(ImageChops.multiply(ring, near_sun).filter(ImageFilter.GaussianBlur(u(0.6))))
    image.alpha_composite(dawn)

    # Satellite in front of the globe: body, two solar wings and a dish.
    sat = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    ds = ImageDraw.Draw(sat)
    cx, cy, ang = 12.5, 12.0, math.radians(-30)
    ca, sa = math.cos(ang), math.sin(ang)

    def rot(points):
        return [(u(cx + x * ca - y * sa), u(cy + x * sa + y * ca)) for x, y in points]

    def rect(x0, y0, x1, y1):
        return rot([(x0, y0), (x1, y0), (x1, y1), (x0, y1)])

    outline = (20, 24, 40, 255)
    ds.line(rot([(-10.5, 0), (10.5, 0)]), fill=(200, 200, 210, 255), width=int(u(0.8)))
    for sign in (-1, 1):
        x0, x1 = sign * 3.2, sign * 10.5
        ds.polygon(rect(min(x0, x1), -2.6, max(x0, x1), 2.6), fill=(40, 80, 170, 255),
                   outline=outline, width=int(u(0.45)))
        for k in (1, 2):
            xm = x0 + (x1 - x0) * k / 3
            ds.line(rot([(xm, -2.6), (xm, 2.6)]), fill=(150, 190, 240, 255), width=int(u(0.35)))
        ds.line(rot([(x0, 0), (x1, 0)]), fill=(150, 190, 240, 255), width=int(u(0.35)))
    ds.polygon(rect(-3.0, -3.0, 3.0, 3.0), fill=(226, 186, 80, 255), outline=outline,
               width=int(u(0.45)))
    ds.polygon(rect(-3.0, -3.0, 0.0, 3.0), fill=(246, 212, 120, 255))
    ds.polygon(rect(-3.0, -3.0, 3.0, 3.0), outline=outline, width=int(u(0.45)))
    ds.polygon(rot([(-1.6, 3.0), (1.6, 3.0), (2.4, 5.2), (-2.4, 5.2)]), fill=(235, 235, 240, 255),
               outline=outline, width=int(u(0.35)))
    shadow = sat.getchannel("A").filter(ImageFilter.GaussianBlur(u(0.8)))
    sh = Image.new("RGBA", (size, size), (0, 0, 20, 0))
    sh.putalpha(shadow.point(lambda v: v * 2 // 3))
    image.alpha_composite(ImageChops.offset(sh, int(u(0.8)), int(u(0.8))))
    image.alpha_composite(sat)
    return image.convert("RGB")

def draw_small_icon(pixels):
    """The icon drawn for a small size (16 to 40 pixels): the same globe, sun and
    satellite, fewer and bolder parts, their edges on the pixel grid. A
    downsample of the large icon blurs into a smudge at these sizes."""
    ss = 8
    size = pixels * ss
    s = size / 48.0
    tiny = pixels < 32

    def u(v):
        return v * s

    def snap(v):
        """Window units to working pixels, on a whole target pixel."""
        return round(v * pixels / 48.0) * ss

    sky = Image.new("RGB", (size, size), (0, 0, 0))
    dsky = ImageDraw.Draw(sky)
    for y in range(size):
        t = y / size
        dsky.line([(0, y), (size, y)], fill=(int(10 + 14 * t), int(18 + 26 * t), int(48 + 46 * t)))
    image = sky.convert("RGBA")
    if not tiny:
        rng = random.Random(77)
        for _ in range(6):
            x, y = rng.uniform(3, 20), rng.uniform(3, 10)
            dsky_star = ImageDraw.Draw(image)
            dsky_star.rectangle([snap(x), snap(y), snap(x) + ss - 1, snap(y) + ss - 1],
                                fill=(200, 215, 255, 255))

    # The sun: a plain disc with a few broad rays, brighter than the large one's
    # glow, which would only wash the corner out.
    sx, sy = 34.0, 14.0
    sun = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    dsu = ImageDraw.Draw(sun)
    rays = 8 if tiny else 12
    for k in range(rays):
        ang = math.radians(k * 360 / rays + 22.5)
        r0, r1 = 7.5, 13.0
        half = math.radians(11 if tiny else 8)
        dsu.polygon([(u(sx + r0 * math.cos(ang - half)), u(sy + r0 * math.sin(ang - half))),
                     (u(sx + r1 * math.cos(ang)), u(sy + r1 * math.sin(ang))),
                     (u(sx + r0 * math.cos(ang + half)), u(sy + r0 * math.sin(ang + half)))],
                    fill=(255, 196, 50, 255))
    dsu.ellipse([u(sx - 8), u(sy - 8), u(sx + 8), u(sy + 8)], fill=(255, 222, 90, 255))
    image.alpha_composite(sun)

    # The globe: larger than in the big icon, so that it reads at 16 pixels;
    # two continents instead of four, no meridians, a hard lit rim.
    gx, gy, gr = 22.0, 27.5, 18.0 if tiny else 17.0
    box = [u(gx - gr), u(gy - gr), u(gx + gr), u(gy + gr)]
    disc = Image.new("L", (size, size), 0)
    ImageDraw.Draw(disc).ellipse(box, fill=255)
    globe = Image.new("RGBA", (size, size), (30, 110, 210, 255))
    lands = Image.new("L", (size, size), 0)
    dla = ImageDraw.Draw(lands)
    continents = [
        [(8, 18), (15, 13), (22, 14), (24, 20), (20, 25), (22, 30), (16, 34), (11, 29), (9, 24)],
        [(25, 28), (31, 26), (36, 30), (34, 37), (29, 44), (26, 39)],
    ]
    if not tiny:
        continents.append([(27, 14), (32, 13), (35, 18), (30, 20)])
    for poly in continents:
        dla.polygon([(u(x), u(y)) for x, y in poly], fill=255)
    green = Image.new("RGBA", (size, size), (70, 170, 70, 255))
    green.putalpha(lands)
    globe.alpha_composite(green)
    if not tiny:
        grid = Image.new("RGBA", (size, size), (0, 0, 0, 0))
        dgr = ImageDraw.Draw(grid)
        line = (200, 225, 255, 80)
        dgr.line([(u(gx), u(gy - gr)), (u(gx), u(gy + gr))], fill=line, width=ss)
        dgr.ellipse([u(gx - gr), u(gy - gr * 0.3), u(gx + gr), u(gy + gr * 0.3)],
                    outline=line, width=ss)
        globe.alpha_composite(grid)
    # The night side, to the lower left, as one flat darker tone.
    night = Image.new("L", (size, size), 0)
    ImageDraw.Draw(night).ellipse([u(gx - gr - 12), u(gy - gr + 9), u(gx + gr - 9), u(gy + gr + 12)],
                                  fill=150)
    dark = Image.new("RGBA", (size, size), (0, 10, 40, 255))
    dark.putalpha(ImageChops.multiply(night, disc))
    globe.alpha_composite(dark)
    globe.putalpha(disc)
    image.alpha_composite(globe)
    rim = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    ImageDraw.Draw(rim).ellipse(box, outline=(170, 220, 255, 255), width=ss)
    rim.putalpha(ImageChops.multiply(rim.getchannel("A"), disc))
    image.alpha_composite(rim)

    # The satellite: a body and two wings, each a solid block with a one-pixel
    # dark edge, larger than the big icon's so that it stays a satellite.
    sat = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    ds = ImageDraw.Draw(sat)
    cx, cy, ang = 11.5, 12.5, math.radians(-30)
    scale = 1.3 if tiny else 1.1
    ca, sa = math.cos(ang), math.sin(ang)

    def rot(points):
        return [(u(cx + scale * (x * ca - y * sa)), u(cy + scale * (x * sa + y * ca)))
                for x, y in points]

    def rect(x0, y0, x1, y1):
        return rot([(x0, y0), (x1, y0), (x1, y1), (x0, y1)])

    edge = (10, 14, 30, 255)
    for sign in (-1, 1):
        x0, x1 = sign * 3.0, sign * 9.0
        ds.polygon(rect(min(x0, x1), -2.8, max(x0, x1), 2.6), fill=(60, 120, 230, 255),
                   outline=edge, width=ss)
    ds.polygon(rect(-3.2, -3.2, 3.2, 3.2), fill=(240, 200, 80, 255), outline=edge, width=ss)
    image.alpha_composite(sat)
    return image.convert("RGB").resize((pixels, pixels), Image.LANCZOS)


# --- output ------------------------------------------------------------------

def save_jpeg(image, path):
    """Baseline JFIF at 100 dpi, full-resolution colour so the title stays crisp."""
    out = io.BytesIO()
    image.save(out, "JPEG", quality=95, subsampling=0, optimize=True, progressive=False,
               dpi=(100, 100))
    data = bytearray(out.getvalue())
    # libjpeg-turbo stamps JFIF 1.01; the picture is declared as 1.02, whose
    # header is otherwise identical, so only the minor version byte changes.
    assert data[6:11] == b"JFIF\0" and data[11:13] == b"\x01\x01"
    data[12] = 0x02
    path.write_bytes(bytes(data))


def main():
    background = draw_background()
    save_jpeg(background.resize((800, 800), Image.LANCZOS), HERE / "fondo@2x.jpg")
    save_jpeg(background.resize((400, 400), Image.LANCZOS), HERE / "fondo.jpg")

    icon = draw_icon()
    icon.resize((96, 96), Image.LANCZOS).save(HERE / "icono@2x.png", optimize=True)
    icon.resize((48, 48), Image.LANCZOS).save(HERE / "icono.png", optimize=True)
    for size in ICON_SIZES:
        icon.resize((size, size), Image.LANCZOS).save(HERE / f"icono-{size}.png", optimize=True)
    for size in SMALL_ICON_SIZES:
        draw_small_icon(size).save(HERE / f"icono-{size}.png", optimize=True)


if __name__ == "__main__":
    main()
