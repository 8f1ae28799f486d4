#!/usr/bin/env python3
"""Writes the seed corpora under fuzz/corpus/<target>/ from the sample device
images in devices/ and a few hand-made inputs. Run from anywhere; the output
is deterministic, so the checked-in seeds only change when this script does."""
import pathlib
import re
import shutil
import struct

ROOT = pathlib.Path(__file__).resolve().parent.parent
CORPUS = ROOT / "fuzz" / "corpus"
DEVICES = sorted(p for p in (ROOT / "devices").iterdir() if p.is_dir())
SENSOR_CONFIG = pathlib.Path("hd1/moduleConfig/sensorConfig")
FAMILIES = ["", "_dome", "_Thermal"]
SEP = b"\0"
FCT_KEYVAL_MAX = 138


def details(device):
    text = (device / "hd1/moduleConfig/moduleConfig.xml").read_text()
    return re.findall(r'detail="([^"]*)"', text)


def style(device, family):
    return (device / SENSOR_CONFIG / "style" / f"Style{family}.xml").read_bytes()


def diversity(device, family):
    return (device / SENSOR_CONFIG / "styleDiversity" / f"StyleDiversity{family}.xml").read_bytes()


def dynamics(device, channel):
    """The camera.conf dynamic statements of one IA channel as (cmd, type, default, items)."""
    found = []
    for line in (device / "sim/camera.conf").read_text().splitlines():
        words = line.split("#")[0].split()
        if words and words[0].startswith("ch="):
            if int(words[0][3:]) != channel:
                continue
            words = words[1:]
        if len(words) < 3 or words[0] != "dynamic":
            continue
        fields = dict(w.split("=", 1) for w in words[2:])
        items = [int(v) for v in fields.get("items", "").split(",") if v]
        found.append((int(words[1]), int(fields.get("type", 0)), int(fields["default"]), items))
    return found


def isp_program(flags, raw_cmds, raw_items, capacity, commands):
    """The binary ISP part of a dna_style input (see programIsp in dna_style_fuzz.cpp)."""
    out = struct.pack("<BhhBB", flags, raw_cmds, raw_items, capacity, len(commands))
    for cmd, type_, default, items in commands:
        out += struct.pack("<iiiB", cmd, type_, default, len(items))
        out += b"".join(struct.pack("<i", v) for v in items)
    return out


def write(target, name, data):
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data)


def merge_style_seeds():
    seen = set()
    for device in DEVICES:
        for detail in details(device):
            for family in FAMILIES:
                data = style(device, family) + SEP + diversity(device, family) + SEP + detail.encode()
                if data not in seen:
                    seen.add(data)
                    write("merge_style", f"{device.name}{family or '_std'}_{len(seen)}", data)


def dna_style_seeds():
    raw_counts = [(0, 0, False), (17, 65, True), (-1, -3, True), (300, 1000, True), (16, 64, True)]
    for device in DEVICES:
        for family, channel_id in (("", 1), ("_dome", 1), ("_Thermal", 2)):
            commands = dynamics(device, channel_id - 1)
            if not commands:
                continue
            for n, (cmds, items, raw) in enumerate(raw_counts):
                flags = (channel_id << 3) | (0x04 if raw else 0) | (n & 0x03)
                capacity = [FCT_KEYVAL_MAX, 0, 3, 20, 137][n]
                data = style(device, family) + SEP + isp_program(flags, cmds, items, capacity, commands)
                write("dna_style", f"{device.name}{family or '_std'}_{n}", data)
    # A full list of 16 commands with more than 64 items each.
    many = [(49 + i, 0, i, list(range(80))) for i in range(16)]
    write("dna_style", "full_list", style(DEVICES[0], "") + SEP + isp_program(0x0c, 0, 0, 50, many))


def detail_field_seeds():
    n = 0
    for device in DEVICES:
        for detail in details(device):
            for name in re.findall(r"\(([^=()]*)=", detail):
                n += 1
                write("detail_field", f"{device.name}_{n}", name.encode() + SEP + detail.encode())
    hand = [b"max_scheme" + SEP + b"(max_scheme=1234567890123)", b"wdr" + SEP + b"(wdr=",
            b"a" + SEP + b"(a)(b=1)", SEP + b"()", b"x" + SEP + b"(x=)", b"sensor" + SEP + b"sensor=)"]
    for i, data in enumerate(hand):
        write("detail_field", f"hand_{i}", data)


def keyval_str2st_seeds():
    texts = [b"(34,50)(2337,-1)", b"(1,2)(3,4)(5,6)(7,8)(9,10)(11,12)(13,14)(15,16)(17,18)",
             b"((1,2)", b")(", b"(1,", b"(-2147483649,99999999999)", b"(5)(,6)(7,)", b"()",
             b"( 1 , 2 )(+3,-4)", b"(1,2)x(3,4)(", b"(1,2))(3,4"]
    for i, text in enumerate(texts):
        write("keyval_str2st", f"hand_{i}", bytes([i % 9]) + text)


def parse_sensor_parameter_seeds():
    texts = [b"(1,2,3)", b"(2337)", b"()", b"(,)", b"(1,2", b"((1))", b"(0,1,2,3,4)", b"(a,,b)"]
    for i, text in enumerate(texts):
        write("parse_sensor_parameter", f"hand_{i}", text)


def keyval_from_file_seeds():
    scheme = b"".join(struct.pack("<II", key, key * 3) for key in range(FCT_KEYVAL_MAX))
    files = [b"", b"\x01" * 7, struct.pack("<Ii", 49, -1), scheme, scheme + b"\xff" * 11]
    for i, data in enumerate(files):
        write("keyval_from_file", f"hand_{i}", data)


def main():
    if CORPUS.exists():
        shutil.rmtree(CORPUS)
    merge_style_seeds()
    dna_style_seeds()
    detail_field_seeds()
    keyval_str2st_seeds()
    parse_sensor_parameter_seeds()
    keyval_from_file_seeds()


if __name__ == "__main__":
    main()
