#!/usr/bin/python3
"""Makes the calculator's input images, and reads its output images, with GDAL.

GDAL is the client of these files that no one here wrote: what it writes
the calculator must read, and what the calculator writes it must read.

  envi_image.py make POINTS.txt IMAGE.bin [--interleave bsq|bil|bip]
                [--samples N] [--big-endian] [--offset N] [--names]
                [--georeferenced] [--fill P,P,...] [--nodata VALUE]
  envi_image.py read IMAGE.bin
  envi_image.py stats IMAGE.bin
  envi_image.py readme POINTS.txt README.md FOLDER --samples N

make: the points of a text input (time lat lon h x y z a line) as an image
of float64 bands, `--samples` points a line (default: all in one line), the
time as seconds since 1970. GDAL writes it, in little-endian with no header
offset; --big-endian or --offset write the raw file and its header by hand,
as GDAL cannot. --names gives the bands their names. --georeferenced places
the image on the Earth: 20 m pixels of UTM zone 30 north. --fill makes the
points numbered so (from 0, in the image's order) points without data: all
seven numbers NaN, or the --nodata value, which GDAL then writes as every
band's nodata.
read: the image's size, band names, values (null for NaN), place (GDAL's
geotransform and the coordinate system's WKT), each band's nodata value
(null for none, "nan" for NaN), the points its mask leaves out, and its
ground control points (pixel, line, latitude, longitude), as JSON.
readme: runs the README's example that makes an input with GDAL, in FOLDER,
on the points of a pushbroom text input (`--samples` points a line, each
line one instant), its time band a NumPy view of one time a line, as a user
who broadcasts the line times has it.
stats: each band's minimum, maximum and mean as GDAL gives them to QGIS, from
what it keeps beside the image (IMAGE.bin.aux.xml) if anything, or else
computed and then kept there, as `gdalinfo -stats` does; as JSON.
"""
import argparse
import calendar
import json
import math
import os
import sys

import numpy as np
from osgeo import gdal, osr

gdal.UseExceptions()
NAMES = ["time", "lat", "lon", "h", "x", "y", "z"]


def posix_seconds(text):
    whole, _, fraction = text.rstrip("Z").partition(".")
    seconds = calendar.timegm(tuple(int(f) for f in whole.replace("T", "-").replace(":", "-").split("-")))
    return seconds + (float("0." + fraction) if fraction else 0.0)


def read_points(path):
    rows = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.split()
            if not fields or fields[0].startswith("#"):
                continue
            rows.append([posix_seconds(fields[0])] + [float(v) for v in fields[1:7]])
    return np.array(rows, dtype=np.float64)


def make(args):
    points = read_points(args.points)
    samples = args.samples or len(points)
    lines = len(points) // samples
    if samples * lines != len(points):
        sys.exit(f"{len(points)} points do not make lines of {samples}")
    if args.fill:
        points[[int(p) for p in args.fill.split(",")], :] = np.nan if args.nodata is None else args.nodata
    bands = points.T.reshape(7, lines, samples)  # band, line, sample
    if not args.big_endian and args.offset == 0:
        driver = gdal.GetDriverByName("ENVI")
        image = driver.Create(args.image, samples, lines, 7, gdal.GDT_Float64,
                              options=["INTERLEAVE=" + args.interleave.upper()])
        if args.georeferenced:
            utm = osr.SpatialReference()
            utm.ImportFromEPSG(32630)
            image.SetProjection(utm.ExportToWkt())
            image.SetGeoTransform((279960.0, 20.0, 0.0, 3990000.0, 0.0, -20.0))
        for b in range(7):
            band = image.GetRasterBand(b + 1)
            if args.names:
                band.SetDescription(NAMES[b])
            if args.nodata is not None:
                band.SetNoDataValue(args.nodata)
            band.WriteArray(bands[b])
        image = None
        return
    order = {"bsq": (0, 1, 2), "bil": (1, 0, 2), "bip": (1, 2, 0)}[args.interleave]
    raw = np.ascontiguousarray(bands.transpose(order)).astype(">f8" if args.big_endian else "<f8")
    with open(args.image, "wb") as f:
        f.write(b"\0" * args.offset)
        f.write(raw.tobytes())
    header = args.image[:-4] + ".hdr"
    with open(header, "w", encoding="utf-8") as f:
        f.write("ENVI\n")
        f.write(f"samples = {samples}\nlines = {lines}\nbands = 7\n")
        f.write(f"header offset = {args.offset}\ndata type = 5\n")
        f.write(f"interleave = {args.interleave}\nbyte order = {1 if args.big_endian else 0}\n")
        if args.names:
            f.write("band names = {" + ", ".join(NAMES) + "}\n")


def nodata(band):
    value = band.GetNoDataValue()
    return "nan" if value is not None and math.isnan(value) else value


def read(args):
    image = gdal.Open(args.image)
    bands = [image.GetRasterBand(b + 1) for b in range(image.RasterCount)]
    json.dump({
        "samples": image.RasterXSize,
        "lines": image.RasterYSize,
        "names": [band.GetDescription() for band in bands],
        "types": [gdal.GetDataTypeName(band.DataType) for band in bands],
        "geotransform": list(image.GetGeoTransform()),
        "projection": image.GetProjection(),
        # float32 to double is exact, and so is repr() of the double.
        "values": [[None if math.isnan(v) else float(v) for v in band.ReadAsArray().ravel()] for band in bands],
        "nodata": [nodata(band) for band in bands],
        "masked": [np.flatnonzero(band.GetMaskBand().ReadAsArray().ravel() == 0).tolist() for band in bands],
        "gcps": [[g.GCPPixel, g.GCPLine, g.GCPY, g.GCPX] for g in image.GetGCPs()],
    }, sys.stdout)


def stats(args):
    image = gdal.Open(args.image)
    json.dump([image.GetRasterBand(b + 1).GetStatistics(False, True)[:3] for b in range(image.RasterCount)],
              sys.stdout)
    image = None  # closes it: the statistics computed are kept beside it


def readme(args):
    points = read_points(args.points)
    lines = len(points) // args.samples
    bands = points.T.reshape(7, lines, args.samples)
    with open(args.readme, encoding="utf-8") as f:
        blocks = f.read().split("```python\n")[1:]
    example = next(b.split("```")[0] for b in blocks if 'Create("scene.bin"' in b)
    names = {n: bands[i] for i, n in enumerate(NAMES)}
    names["time"] = np.broadcast_to(bands[0][:, :1], (lines, args.samples))
    os.chdir(args.folder)
    exec(example, names)


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="command", required=True)
    e = sub.add_parser("readme")
    e.add_argument("points")
    e.add_argument("readme")
    e.add_argument("folder")
    e.add_argument("--samples", type=int, required=True)
    m = sub.add_parser("make")
    m.add_argument("points")
    m.add_argument("image")
    m.add_argument("--interleave", default="bsq", choices=["bsq", "bil", "bip"])
    m.add_argument("--samples", type=int, default=0)
    m.add_argument("--big-endian", action="store_true")
    m.add_argument("--offset", type=int, default=0)
    m.add_argument("--names", action="store_true")
    m.add_argument("--georeferenced", action="store_true")
    m.add_argument("--fill", default="")
    m.add_argument("--nodata", type=float)
    r = sub.add_parser("read")
    r.add_argument("image")
    st = sub.add_parser("stats")
    st.add_argument("image")
    args = parser.parse_args()
    {"make": make, "read": read, "stats": stats, "readme": readme}[args.command](args)


if __name__ == "__main__":
    main()
