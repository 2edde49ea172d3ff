#!/usr/bin/env python3
"""Writes egeo_loc.txt, the sample input that ships beside osmira.exe.

One image line of a push-broom scanner on a sun-synchronous orbit: the
satellite 705 km up on a descending pass over the Strait of Gibraltar in the
late morning, looking across its track from 27 degrees left to 27 degrees
right of nadir. Each point is where a look direction meets the WGS84
ellipsoid raised by a made-up terrain height (sea, then hills inland), so the
file has what a real geolocation would give: one time and one satellite
position for the whole line, and ground points spread across the swath.

Only the standard library; run it from anywhere:
    python3 make_sample.py [OUTPUT]   (default: egeo_loc.txt beside this script)
"""

import math
import os
import sys

A = 6378137.0                      # WGS84 semi-major axis, m
F = 1.0 / 298.257223563            # WGS84 flattening
E2 = F * (2.0 - F)
B = A * (1.0 - F)

TIME = "2021-07-14T11:02:37.418Z"
NADIR_LAT, NADIR_LON = 35.95, -5.62  # the line's centre, degrees
ALTITUDE = 705000.0                  # m
INCLINATION = 98.2                   # degrees, sun-synchronous at that height
POINTS = 300
HALF_FIELD = 27.0                    # degrees off nadir at either end


def to_ecef(lat, lon, h):
    slat, clat = math.sin(math.radians(lat)), math.cos(math.radians(lat))
    slon, clon = math.sin(math.radians(lon)), math.cos(math.radians(lon))
    n = A / math.sqrt(1.0 - E2 * slat * slat)
    return ((n + h) * clat * clon, (n + h) * clat * slon, (n * (1.0 - E2) + h) * slat)


def to_geodetic(x, y, z):
    lon = math.atan2(y, x)
    p = math.hypot(x, y)
    lat = math.atan2(z, p * (1.0 - E2))
    for _ in range(10):
        n = A / math.sqrt(1.0 - E2 * math.sin(lat) ** 2)
        h = p / math.cos(lat) - n
        lat = math.atan2(z, p * (1.0 - E2 * n / (n + h)))
    n = A / math.sqrt(1.0 - E2 * math.sin(lat) ** 2)
    h = p / math.cos(lat) - n
    return math.degrees(lat), math.degrees(lon), h


def local_frame(lat, lon):
    slat, clat = math.sin(math.radians(lat)), math.cos(math.radians(lat))
    slon, clon = math.sin(math.radians(lon)), math.cos(math.radians(lon))
    east = (-slon, clon, 0.0)
    north = (-slat * clon, -slat * slon, clat)
    up = (clat * clon, clat * slon, slat)
    return east, north, up


def terrain(lat, lon):
    """Ellipsoid height of the ground: the geoid lies some 50 m up here; land
    east of a wavy coast rises into hills."""
    coast = -5.9 + 0.25 * math.sin(math.radians(lat) * 40.0)
    geoid = 50.0
    if lon < coast:
        return geoid
    inland = min((lon - coast) * 3.0, 1.0)
    hills = 350.0 + 250.0 * math.sin(lat * 9.0) * math.cos(lon * 7.0)
    return geoid + inland * hills


def hit_ellipsoid(origin, direction, h):
    """First point where the ray meets the ellipsoid raised by h metres."""
    a, b = A + h, B + h
    ox, oy, oz = origin[0] / a, origin[1] / a, origin[2] / b
    dx, dy, dz = direction[0] / a, direction[1] / a, direction[2] / b
    qa = dx * dx + dy * dy + dz * dz
    qb = 2.0 * (ox * dx + oy * dy + oz * dz)
    qc = ox * ox + oy * oy + oz * oz - 1.0
    t = (-qb - math.sqrt(qb * qb - 4.0 * qa * qc)) / (2.0 * qa)
    return tuple(o + t * d for o, d in zip(origin, direction))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "egeo_loc.txt")

    satellite = to_ecef(NADIR_LAT, NADIR_LON, ALTITUDE)
    east, north, up = local_frame(NADIR_LAT, NADIR_LON)
    # Ground track heading of a descending pass, clockwise from north.
    heading = 180.0 - math.degrees(math.asin(
        math.cos(math.radians(INCLINATION)) / math.cos(math.radians(NADIR_LAT))))
    right = math.radians(heading + 90.0)
    across = tuple(math.sin(right) * e + math.cos(right) * n for e, n in zip(east, north))

    lines = [
        "# Sample input for osmira.exe: one image line of %d points across the swath" % POINTS,
        "# of a satellite %.0f km up over the Strait of Gibraltar (made by make_sample.py)."
        % (ALTITUDE / 1000.0),
        "# time lat lon h x y z: UTC; geodetic latitude and longitude on WGS84 (degrees,",
        "# east positive); height above the ellipsoid (m); the satellite's Earth-fixed",
        "# position (ITRS, m).",
    ]
    for i in range(POINTS):
        off_nadir = math.radians(-HALF_FIELD + 2.0 * HALF_FIELD * i / (POINTS - 1))
        look = tuple(-math.cos(off_nadir) * u + math.sin(off_nadir) * c
                     for u, c in zip(up, across))
        h = 0.0
        for _ in range(3):  # the height depends on where the ray lands
            ground = hit_ellipsoid(satellite, look, h)
            lat, lon, _ = to_geodetic(*ground)
            h = terrain(lat, lon)
        ground = hit_ellipsoid(satellite, look, h)
        lat, lon, h = to_geodetic(*ground)
        lines.append("%s %.7f %.7f %.1f %.2f %.2f %.2f"
                     % (TIME, lat, lon, h, satellite[0], satellite[1], satellite[2]))

    with open(out, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
