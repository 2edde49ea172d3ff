#!/usr/bin/python3
"""The angles as someone in the field would work them out with NumPy.

A peer for bench_calc to measure osmira.exe against: not a test, and not used
by the program. It does the job the calculator does on an image, the way a
short NumPy script would, in float64 over whole arrays:

- reads the input image whole (seven float64 bands: time in POSIX seconds, lat,
  lon, h, x, y, z, as its ENVI header describes them);
- the ground point, geodetic on WGS84, to Earth-fixed;
- the satellite's Earth-fixed position in the point's east-north-up frame:
  vza from the ellipsoid normal, vaa clockwise from north in [0, 360), 0 where
  vza is 0 to six decimals (as the calculator writes it: the azimuth of a
  satellite straight overhead means nothing);
- the Sun from the Astronomical Almanac's low-precision formula: mean longitude
  and anomaly, ecliptic longitude, obliquity, right ascension and declination,
  Greenwich mean sidereal time, the local hour angle, then zenith and azimuth;
  geocentric, no refraction, UTC taken as UT and TT: good to about 0.01 deg;
- raa = |saa - vaa| folded into [0, 180];
- writes sza, saa, vza, vaa, raa as the calculator writes an image: five
  float32 bands, pixel-interleaved, with a header beside it. With --float64 it
  writes them as float64, so that bench_calc can compare more digits than
  float32 holds.

    numpy_peer.py IN.bin OUT.bin [--float64]
"""
import os
import re
import sys

import numpy as np

A = 6378137.0
F = 1.0 / 298.257223563
E2 = F * (2.0 - F)
J2000_POSIX = 946728000.0  # 2000-01-01 12:00 UTC, JD 2451545.0


def read_header(path):
    text = open(path).read()
    keys = {}
    for m in re.finditer(r"^\s*([^=\n]+?)\s*=\s*(\{[^}]*\}|[^\n]*)", text, re.M):
        keys[m.group(1).strip().lower()] = m.group(2).strip()
    return keys


def read_image(path):
    header = read_header(os.path.splitext(path)[0] + ".hdr")
    samples, lines, bands = (int(header[k]) for k in ("samples", "lines", "bands"))
    if bands != 7 or header.get("data type", "5") != "5":
        sys.exit(f"{path}: seven float64 bands wanted")
    dtype = ">f8" if header.get("byte order", "0") == "1" else "<f8"
    data = np.fromfile(path, dtype=dtype, offset=int(header.get("header offset", "0")))
    interleave = header.get("interleave", "bsq").lower()
    if interleave == "bsq":
        data = data.reshape(bands, lines * samples)
    elif interleave == "bil":
        data = data.reshape(lines, bands, samples).transpose(1, 0, 2).reshape(bands, -1)
    else:
        data = data.reshape(lines * samples, bands).T
    return samples, lines, data


def angles(t, lat, lon, h, x, y, z):
    phi, lam = np.radians(lat), np.radians(lon)
    sphi, cphi, slam, clam = np.sin(phi), np.cos(phi), np.sin(lam), np.cos(lam)

    # Ground point, Earth-fixed; the satellite from it, east-north-up.
    n = A / np.sqrt(1.0 - E2 * sphi * sphi)
    dx = x - (n + h) * cphi * clam
    dy = y - (n + h) * cphi * slam
    dz = z - (n * (1.0 - E2) + h) * sphi
    east = -slam * dx + clam * dy
    north = -sphi * clam * dx - sphi * slam * dy + cphi * dz
    up = cphi * clam * dx + cphi * slam * dy + sphi * dz
    vza = np.degrees(np.arctan2(np.hypot(east, north), up))
    vaa = np.degrees(np.arctan2(east, north)) % 360.0
    vaa[vza < 0.5e-6] = 0.0

    # The Sun, low precision.
    d = (t - J2000_POSIX) / 86400.0
    mean_longitude = np.radians((280.460 + 0.9856474 * d) % 360.0)
    anomaly = np.radians((357.528 + 0.9856003 * d) % 360.0)
    ecliptic = mean_longitude + np.radians(1.915 * np.sin(anomaly) + 0.020 * np.sin(2.0 * anomaly))
    obliquity = np.radians(23.439 - 0.0000004 * d)
    ra = np.arctan2(np.cos(obliquity) * np.sin(ecliptic), np.cos(ecliptic))
    dec = np.arcsin(np.sin(obliquity) * np.sin(ecliptic))
    gmst = np.radians((18.697374558 + 24.06570982441908 * d) % 24.0 * 15.0)
    hour_angle = gmst + lam - ra
    sdec, cdec, cha = np.sin(dec), np.cos(dec), np.cos(hour_angle)
    sza = np.degrees(np.arccos(np.clip(sphi * sdec + cphi * cdec * cha, -1.0, 1.0)))
    saa = np.degrees(np.arctan2(-cdec * np.sin(hour_angle), sdec * cphi - cdec * sphi * cha)) % 360.0

    raa = np.abs(saa - vaa)
    raa = np.where(raa > 180.0, 360.0 - raa, raa)
    return sza, saa, vza, vaa, raa


def main(argv):
    if len(argv) not in (3, 4) or (len(argv) == 4 and argv[3] != "--float64"):
        sys.exit(__doc__.strip().splitlines()[-1].strip())
    source, target = argv[1], argv[2]
    wide = len(argv) == 4
    samples, lines, bands = read_image(source)
    out = np.stack(angles(*bands), axis=-1).astype("<f8" if wide else "<f4")
    # %360 can give 360.0 for a tiny negative azimuth; so can float32's rounding.
    out[:, 1][out[:, 1] == 360.0] = 0.0
    out[:, 3][out[:, 3] == 360.0] = 0.0
    out.tofile(target)
    with open(os.path.splitext(target)[0] + ".hdr", "w") as header:
        header.write(f"ENVI\nsamples = {samples}\nlines = {lines}\nbands = 5\nheader offset = 0\n"
                     f"data type = {5 if wide else 4}\ninterleave = bip\nbyte order = 0\n"
                     "band names = {sza, saa, vza, vaa, raa}\n")


if __name__ == "__main__":
    main(sys.argv)
