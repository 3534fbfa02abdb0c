#!/usr/bin/env python3
"""Builds the outline documents (assets/geojson/) and the dev-stack area table
(devstack/data/areas_de.tsv) from BKG VG5000 (levels) and Natural Earth.

Standard library only; reprojection is done by ogr2ogr (gdal-bin). Run through
tools/geodata/generate, which also fetches the Natural Earth topology.
"""

import argparse
import collections
import heapq
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile

DECIMALS = 5

# Neighbour countries shown around Germany (ISO 3166-1 alpha-2).
NEIGHBOUR_COUNTRIES = ["AT", "BE", "CH", "CZ", "DK", "FR", "LU", "NL", "PL"]

# Parts of a country outside this box (overseas territories) are dropped.
EUROPE_BOX = (-25.0, 34.0, 45.0, 72.0)  # min lon, min lat, max lon, max lat

COUNTRY_FILE = "laender_processed.json"
STATE_FILE = "bundeslaender_simplify20_processed.json"
COUNCIL_FILE = "regierungsbezirke_processed.json"
COUNTY_FILE = "landkreise_simplify20_processed.json"
TOWNSHIP_SUFFIX = "_gemeinden_simplify20_processed.json"
COLLECTIVE_SUFFIX = "_georef-germany-verwaltungsgemeinschaft@public_processed.json"

LICENCE_FILES = [
    "datenlizenz_deutschland_v2_0.pdf",
    "datenlizenz_deutschland_v2_0_eng.pdf",
    "quellenvermerk_datenlizenz_deutschland.txt",
]

SOURCE_NOTE = "© GeoBasis-DE / BKG 2021 (Daten verändert)"

# Geofactor 9 is the land part of an administrative unit ("with structures");
# 8 marks sea and Lake Constance parts. BSG 1 is Germany, 9 Lake Constance.
LAND_GF = 9
GERMANY_BSG = 1


class DataError(Exception):
    pass


# ---------------------------------------------------------------- geometry


def ring_area(ring):
    """Signed shoelace area; positive for counter-clockwise rings."""
    s = 0.0
    for i in range(len(ring) - 1):
        x1, y1 = ring[i]
        x2, y2 = ring[i + 1]
        s += x1 * y2 - x2 * y1
    return s / 2.0


def round_ring(ring):
    """Rounds to DECIMALS, drops repeated positions, closes the ring.
    Returns None when fewer than three distinct positions are left."""
    out = []
    for x, y in ring:
        p = (round(x, DECIMALS), round(y, DECIMALS))
        if not out or out[-1] != p:
            out.append(p)
    while len(out) > 1 and out[0] == out[-1]:
        out.pop()
    if len(out) < 3:
        return None
    out.append(out[0])
    if ring_area(out) == 0.0:
        return None
    return out


def normalise_polygons(polygons):
    """polygons: list of polygons, each a list of rings (exterior first).
    Rounds, drops degenerate rings, orients rings as RFC 7946 asks
    (exterior counter-clockwise, holes clockwise)."""
    result = []
    for poly in polygons:
        exterior = round_ring(poly[0])
        if exterior is None:
            continue
        if ring_area(exterior) < 0:
            exterior.reverse()
        rings = [exterior]
        for hole in poly[1:]:
            h = round_ring(hole)
            if h is None:
                continue
            if ring_area(h) > 0:
                h.reverse()
            rings.append(h)
        result.append(rings)
    return result


def geojson_polygons(geometry):
    if geometry["type"] == "Polygon":
        return [geometry["coordinates"]]
    if geometry["type"] == "MultiPolygon":
        return list(geometry["coordinates"])
    raise DataError("unexpected geometry type " + geometry["type"])


def to_geojson(polygons):
    def ring_list(r):
        return [[x, y] for x, y in r]

    if len(polygons) == 1:
        return {"type": "Polygon", "coordinates": [ring_list(r) for r in polygons[0]]}
    return {"type": "MultiPolygon", "coordinates": [[ring_list(r) for r in p] for p in polygons]}


def bbox(polygons):
    xs = [x for p in polygons for x, _ in p[0]]
    ys = [y for p in polygons for _, y in p[0]]
    return min(xs), min(ys), max(xs), max(ys)


def point_in_rings(x, y, rings):
    """Even-odd rule over all rings of one polygon (holes included)."""
    inside = False
    for ring in rings:
        for i in range(len(ring) - 1):
            x1, y1 = ring[i]
            x2, y2 = ring[i + 1]
            if (y1 > y) != (y2 > y):
                xi = x1 + (y - y1) * (x2 - x1) / (y2 - y1)
                if x < xi:
                    inside = not inside
    return inside


def segment_dist_sq(px, py, ax, ay, bx, by):
    dx = bx - ax
    dy = by - ay
    if dx != 0 or dy != 0:
        t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)
        if t > 1:
            ax, ay = bx, by
        elif t > 0:
            ax += dx * t
            ay += dy * t
    dx = px - ax
    dy = py - ay
    return dx * dx + dy * dy


def signed_distance(x, y, rings):
    """Distance to the nearest edge, negative outside the polygon."""
    inside = False
    best = math.inf
    for ring in rings:
        for i in range(len(ring) - 1):
            ax, ay = ring[i]
            bx, by = ring[i + 1]
            if (ay > y) != (by > y) and x < (bx - ax) * (y - ay) / (by - ay) + ax:
                inside = not inside
            d = segment_dist_sq(x, y, ax, ay, bx, by)
            if d < best:
                best = d
    d = math.sqrt(best)
    return d if inside else -d


def pole_of_inaccessibility(rings, precision):
    """Point inside the polygon farthest from its edges (a good label
    position), found by a best-first search over square cells."""
    minx = min(x for x, _ in rings[0])
    miny = min(y for _, y in rings[0])
    maxx = max(x for x, _ in rings[0])
    maxy = max(y for _, y in rings[0])
    size = min(maxx - minx, maxy - miny)
    if size <= 0:
        return minx, miny

    counter = 0

    def make_cell(cx, cy, half):
        d = signed_distance(cx, cy, rings)
        return (-(d + half * math.sqrt(2)), cx, cy, half, d)

    # Start from the area centroid and from the box centre.
    a = 0.0
    sx = sy = 0.0
    ext = rings[0]
    for i in range(len(ext) - 1):
        x1, y1 = ext[i]
        x2, y2 = ext[i + 1]
        f = x1 * y2 - x2 * y1
        sx += (x1 + x2) * f
        sy += (y1 + y2) * f
        a += f * 3
    best = make_cell(sx / a, sy / a, 0) if a != 0 else make_cell(ext[0][0], ext[0][1], 0)
    box_centre = make_cell((minx + maxx) / 2, (miny + maxy) / 2, 0)
    if box_centre[4] > best[4]:
        best = box_centre

    heap = []
    half = size / 2
    x = minx
    while x < maxx:
        y = miny
        while y < maxy:
            c = make_cell(x + half, y + half, half)
            heap.append((c[0], counter, c))
            counter += 1
            y += size
        x += size
    heapq.heapify(heap)

    while heap:
        _, _, cell = heapq.heappop(heap)
        if cell[4] > best[4]:
            best = cell
        if -cell[0] - best[4] <= precision:
            continue
        h = cell[3] / 2
        for dx in (-h, h):
            for dy in (-h, h):
                c = make_cell(cell[1] + dx, cell[2] + dy, h)
                heapq.heappush(heap, (c[0], counter, c))
                counter += 1
    return best[1], best[2]


def label_point(polygons):
    """A label point inside the largest part, rounded to DECIMALS."""
    lat0 = sum(bbox(polygons)[1::2]) / 2
    k = math.cos(math.radians(lat0))

    def project(ring):
        return [(x * k, y) for x, y in ring]

    def part_area(p):
        return abs(ring_area(p[0])) - sum(abs(ring_area(h)) for h in p[1:])

    part = max(polygons, key=part_area)
    projected = [project(r) for r in part]
    pminx = min(x for x, _ in projected[0])
    pmaxx = max(x for x, _ in projected[0])
    pminy = min(y for _, y in projected[0])
    pmaxy = max(y for _, y in projected[0])
    precision = max(min(pmaxx - pminx, pmaxy - pminy) / 1000, 10 ** -DECIMALS)
    px, py = pole_of_inaccessibility(projected, precision)
    lon = round(px / k, DECIMALS)
    lat = round(py, DECIMALS)
    if not point_in_rings(lon, lat, part):
        raise DataError("label point %r outside its area" % ((lon, lat),))
    return lon, lat


def edge_neighbours(areas):
    """Pairs of areas sharing at least one boundary edge (VG5000 areas of
    one level share their boundary vertices exactly)."""
    owners = collections.defaultdict(set)
    for key, polygons in areas.items():
        for poly in polygons:
            for ring in poly:
                for i in range(len(ring) - 1):
                    a, b = ring[i], ring[i + 1]
                    owners[(a, b) if a < b else (b, a)].add(key)
    result = {key: set() for key in areas}
    for keys in owners.values():
        if len(keys) > 1:
            for k in keys:
                result[k].update(keys - {k})
    return result


# ---------------------------------------------------------------- sources


def read_vg5000_layer(vg_dir, layer, tmp):
    """Reprojects one layer to WGS 84 with ogr2ogr and returns its land features."""
    src = os.path.join(vg_dir, "VG5000_%s.shp" % layer)
    dst = os.path.join(tmp, layer + ".geojson")
    subprocess.run(
        ["ogr2ogr", "-f", "GeoJSON", "-s_srs", "EPSG:31467", "-t_srs", "EPSG:4326", dst, src],
        check=True,
    )
    with open(dst, encoding="utf-8") as f:
        features = json.load(f)["features"]
    total = len(features)
    land = [
        f for f in features if f["properties"]["GF"] == LAND_GF and f["properties"]["BSG"] == GERMANY_BSG
    ]
    print("%s: %d features, %d land areas of Germany" % (layer, total, len(land)), file=sys.stderr)
    return land


def merge_by_key(features, key_of):
    """Groups features by key; several land records of one key (none in the
    2021 data) would become one multi-part outline."""
    merged = collections.OrderedDict()
    for f in features:
        key = key_of(f["properties"])
        polys = geojson_polygons(f["geometry"])
        if key in merged:
            print("note: %s has several land records, merged" % key, file=sys.stderr)
            merged[key]["polygons"].extend(polys)
        else:
            merged[key] = {"props": f["properties"], "polygons": polys}
    return merged


def read_countries(world_atlas_path, iso_codes_path, wanted):
    """Decodes the Natural Earth TopoJSON and returns outlines and shared-arc
    neighbours for the wanted alpha-2 codes."""
    with open(iso_codes_path, encoding="utf-8") as f:
        iso = json.load(f)["3166-1"]
    by_numeric = {e["numeric"]: e for e in iso}
    with open(world_atlas_path, encoding="utf-8") as f:
        topo = json.load(f)

    transform = topo.get("transform")
    arcs = []
    for arc in topo["arcs"]:
        if transform:
            (sx, sy), (tx, ty) = transform["scale"], transform["translate"]
            x = y = 0
            pts = []
            for dx, dy in arc:
                x += dx
                y += dy
                pts.append((x * sx + tx, y * sy + ty))
        else:
            pts = [(p[0], p[1]) for p in arc]
        arcs.append(pts)

    def ring(indices):
        out = []
        for i in indices:
            a = arcs[i] if i >= 0 else arcs[~i][::-1]
            out.extend(a if not out else a[1:])
        return out

    countries = {}
    arc_users = collections.defaultdict(set)
    for g in topo["objects"]["countries"]["geometries"]:
        entry = by_numeric.get(g.get("id"))
        if entry is None or entry["alpha_2"] not in wanted:
            continue
        code = entry["alpha_2"]
        if g["type"] == "Polygon":
            parts = [g["arcs"]]
        elif g["type"] == "MultiPolygon":
            parts = g["arcs"]
        else:
            raise DataError("unexpected topology geometry " + g["type"])
        polygons = []
        for part in parts:
            rings = [ring(r) for r in part]
            lon = [x for x, _ in rings[0]]
            lat = [y for _, y in rings[0]]
            if (
                min(lon) < EUROPE_BOX[0]
                or min(lat) < EUROPE_BOX[1]
                or max(lon) > EUROPE_BOX[2]
                or max(lat) > EUROPE_BOX[3]
            ):
                continue
            polygons.append(rings)
            for r in part:
                for i in r:
                    arc_users[i if i >= 0 else ~i].add(code)
        countries[code] = {"name": entry.get("common_name", entry["name"]), "polygons": polygons}
    missing = set(wanted) - set(countries)
    if missing:
        raise DataError("countries missing in the topology: " + ", ".join(sorted(missing)))
    neighbours = {code: set() for code in countries}
    for users in arc_users.values():
        for c in users:
            neighbours[c].update(users - {c})
    return countries, neighbours


# ---------------------------------------------------------------- output


def write_document(path, entries):
    doc = {key: entries[key] for key in sorted(entries)}
    with open(path, "w", encoding="utf-8") as f:
        json.dump(doc, f, ensure_ascii=False, separators=(",", ":"), allow_nan=False)
        f.write("\n")


def tsv_field(value):
    if any(c in value for c in "\t\r\n"):
        raise DataError("tab or line break in %r" % value)
    return value


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--vg5000", required=True, help="folder of the VG5000 shapefiles (levels)")
    ap.add_argument("--world-atlas", required=True, help="countries-10m.json of the world-atlas package")
    ap.add_argument("--iso-codes", default="/usr/share/iso-codes/json/iso_3166-1.json")
    ap.add_argument("--world-atlas-licence", help="LICENSE of the world-atlas package, copied next to the documents")
    ap.add_argument("--assets", required=True, help="output folder of the outline documents")
    ap.add_argument("--tsv", required=True, help="output path of the area table")
    args = ap.parse_args()

    with tempfile.TemporaryDirectory(prefix="vantra-geodata-") as tmp:
        layers = {name: read_vg5000_layer(args.vg5000, name, tmp) for name in ("STA", "LAN", "RBZ", "KRS", "VWG", "GEM")}

    def ags(n):
        return lambda p: p["AGS"][:n]

    germany = merge_by_key(layers["STA"], lambda p: "DE")
    states = merge_by_key(layers["LAN"], ags(2))
    councils = merge_by_key(layers["RBZ"], ags(3))
    counties = merge_by_key(layers["KRS"], ags(5))
    # The collective layer also repeats every municipality that belongs to no
    # collective (key digit 6 is 0 or 9); only digit 5 marks a real collective.
    collectives = merge_by_key([f for f in layers["VWG"] if f["properties"]["ARS"][5] == "5"], lambda p: p["ARS"][:9])
    townships = merge_by_key(layers["GEM"], ags(8))

    countries, country_neighbours = read_countries(
        args.world_atlas, args.iso_codes, set(NEIGHBOUR_COUNTRIES) | {"DE"}
    )

    # level name, table type, key prefix, areas
    levels = [
        ("country", "L:", germany),
        ("state", "B:", states),
        ("district", "RP:", councils),
        ("county", "K:", counties),
        ("collective", "VG:", collectives),
        ("municipality", "G:", townships),
    ]

    outlines = {}  # (prefix, key) -> {"polygons", "center"}
    rows = []
    for type_name, prefix, areas in levels:
        shapes = {}
        for key, area in areas.items():
            polygons = normalise_polygons(area["polygons"])
            if not polygons:
                raise DataError("%s%s has no outline left" % (prefix, key))
            shapes[key] = polygons
        neighbours = edge_neighbours(shapes) if type_name != "country" else None
        for key, polygons in shapes.items():
            center = label_point(polygons)
            outlines[(prefix, key)] = {"polygons": polygons, "center": center}
            p = areas[key]["props"]
            rows.append(
                {
                    "cn": prefix + key,
                    "type": type_name,
                    "name": p["GEN"],
                    "bez": p["BEZ"],
                    "key": key,
                    "props": p,
                    "neighbors": sorted(prefix + n for n in neighbours[key]) if neighbours else [],
                    "center": center,
                }
            )
        print("%s: %d areas" % (type_name, len(shapes)), file=sys.stderr)

    for code in NEIGHBOUR_COUNTRIES:
        polygons = normalise_polygons(countries[code]["polygons"])
        center = label_point(polygons)
        outlines[("L:", code)] = {"polygons": polygons, "center": center}
        rows.append(
            {
                "cn": "L:" + code,
                "type": "country",
                "name": countries[code]["name"],
                "bez": "",
                "key": code,
                "props": None,
                "neighbors": [],
                "center": center,
            }
        )
    for row in rows:
        if row["type"] == "country":
            row["neighbors"] = sorted("L:" + c for c in country_neighbours[row["key"]])

    # Parents.
    council_states = {k[:2] for k in councils}
    for row in rows:
        k = row["key"]
        t = row["type"]
        if t == "country":
            parent = ""
        elif t == "state":
            parent = "L:DE"
        elif t == "district":
            parent = "B:" + k[:2]
        elif t == "county":
            parent = ("RP:" + k[:3]) if k[:2] in council_states else ("B:" + k[:2])
        elif t == "collective":
            parent = "K:" + k[:5]
        else:
            ars = row["props"]["ARS"]
            parent = ("VG:" + ars[:9]) if ars[5] == "5" else ("K:" + k[:5])
        row["parent"] = parent
    known = {row["cn"] for row in rows}
    for row in rows:
        if row["parent"] and row["parent"] not in known:
            raise DataError("%s: parent %s unknown" % (row["cn"], row["parent"]))

    # Outline documents.
    os.makedirs(args.assets, exist_ok=True)
    for name in os.listdir(args.assets):
        if name.endswith("_processed.json"):
            os.remove(os.path.join(args.assets, name))

    def entry(prefix, key):
        o = outlines[(prefix, key)]
        return {"geometry": to_geojson(o["polygons"]), "center": [o["center"][0], o["center"][1]]}

    files = collections.defaultdict(dict)
    for prefix, key in outlines:
        if prefix == "L:":
            name = COUNTRY_FILE
        elif prefix == "B:":
            name = STATE_FILE
        elif prefix == "RP:":
            name = COUNCIL_FILE
        elif prefix == "K:":
            name = COUNTY_FILE
        elif prefix == "G:":
            name = key[:2] + TOWNSHIP_SUFFIX
        else:
            name = key[:2] + COLLECTIVE_SUFFIX
        files[name][key] = entry(prefix, key)
    for name, entries in sorted(files.items()):
        write_document(os.path.join(args.assets, name), entries)

    for name in LICENCE_FILES:
        shutil.copyfile(os.path.join(args.vg5000, name), os.path.join(args.assets, name))
    if args.world_atlas_licence:
        shutil.copyfile(args.world_atlas_licence, os.path.join(args.assets, "LICENSE.world-atlas.txt"))
    with open(os.path.join(args.assets, "SOURCE.txt"), "w", encoding="utf-8") as f:
        f.write(
            SOURCE_NOTE + "\n\n"
            "German administrative areas: BKG VG5000, levels, as of 01.01.2021, under the\n"
            "Data licence Germany - attribution - version 2.0 (datenlizenz_deutschland_v2_0*.pdf,\n"
            "quellenvermerk_datenlizenz_deutschland.txt, Latin-1). Changes: reprojected to\n"
            "WGS 84, coordinates rounded to 5 decimals, land parts only, re-keyed, label points added.\n\n"
            "Other countries: Made with Natural Earth (public domain), 1:10m countries, taken from\n"
            "the npm package world-atlas 2.0.2 (LICENSE.world-atlas.txt); overseas parts dropped.\n\n"
            "Generated by tools/geodata/generate.\n"
        )

    # Area table.
    order = {"country": 0, "state": 1, "district": 2, "county": 3, "collective": 4, "municipality": 5}
    rows.sort(key=lambda r: (order[r["type"]], r["cn"] != "L:DE", r["cn"]))
    os.makedirs(os.path.dirname(os.path.abspath(args.tsv)), exist_ok=True)
    with open(args.tsv, "w", encoding="utf-8", newline="\n") as f:
        f.write("cn\ttype\tname\tbez\tparent\tneighbors\tlat\tlon\n")
        for r in rows:
            f.write(
                "\t".join(
                    [
                        r["cn"],
                        r["type"],
                        tsv_field(r["name"]),
                        tsv_field(r["bez"]),
                        r["parent"],
                        ",".join(r["neighbors"]),
                        "%.5f" % r["center"][1],
                        "%.5f" % r["center"][0],
                    ]
                )
                + "\n"
            )

    counts = collections.Counter(r["type"] for r in rows)
    print("table: " + ", ".join("%s %d" % (t, counts[t]) for t in order), file=sys.stderr)


if __name__ == "__main__":
    try:
        main()
    except (DataError, subprocess.CalledProcessError, OSError) as e:
        print("error: %s" % e, file=sys.stderr)
        sys.exit(1)
