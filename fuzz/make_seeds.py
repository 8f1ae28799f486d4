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


def onvif_envelope(body, prefix="s", uri="http://www.w3.org/2003/05/soap-envelope"):
    return (f'<{prefix}:Envelope xmlns:{prefix}="{uri}" xmlns:timg="http://www.onvif.org/ver20/'
            f'imaging/wsdl" xmlns:tt="http://www.onvif.org/ver10/schema"><{prefix}:Header/>'
            f'<{prefix}:Body>{body}</{prefix}:Body></{prefix}:Envelope>').encode()


def onvif_handle_seeds():
    """Flag byte (1: signed by the harness), Authorization, Host, body."""
    source = "<timg:VideoSourceToken>VideoSource_1</timg:VideoSourceToken>"
    settings = ("<tt:Brightness>70</tt:Brightness><tt:Exposure><tt:Mode>MANUAL</tt:Mode>"
                "<tt:ExposureTime>1000</tt:ExposureTime><tt:Iris>2000</tt:Iris></tt:Exposure>"
                "<tt:WhiteBalance><tt:Mode>MANUAL</tt:Mode><tt:CrGain>90</tt:CrGain></tt:WhiteBalance>"
                "<tt:Extension><tt:Extension><tt:Extension><tt:NoiseReduction><tt:Level>0.5</tt:Level>"
                "</tt:NoiseReduction></tt:Extension></tt:Extension></tt:Extension>")
    bodies = [
        (0, b"", b"camera:80", onvif_envelope(
            '<GetSystemDateAndTime xmlns="http://www.onvif.org/ver10/device/wsdl"/>')),
        (0, b"", b"[::1]:8080", onvif_envelope(
            '<tds:GetServices xmlns:tds="http://www.onvif.org/ver10/device/wsdl"><tds:IncludeCapability>'
            'true</tds:IncludeCapability></tds:GetServices>', "SOAP-ENV",
            "http://schemas.xmlsoap.org/soap/envelope/")),
        (1, b"", b"", onvif_envelope(f"<timg:GetImagingSettings>{source}</timg:GetImagingSettings>")),
        (1, b"", b"", onvif_envelope(f"<timg:GetOptions>{source}</timg:GetOptions>")),
        (1, b"", b"", onvif_envelope(
            f"<timg:SetImagingSettings>{source}<timg:ImagingSettings>{settings}"
            "</timg:ImagingSettings></timg:SetImagingSettings>")),
        (1, b"", b"", onvif_envelope(
            f"<timg:Move>{source}<timg:Focus><tt:Continuous><tt:Speed>-0.5</tt:Speed>"
            "</tt:Continuous></timg:Focus></timg:Move>")),
        (1, b"", b"", onvif_envelope(f"<timg:GetStatus>{source}</timg:GetStatus>")),
        (0, b'Digest username="admin", realm="sensoronvif", nonce="00", uri="/onvif/imaging_service",'
            b' qop=auth, nc=00000001, cnonce="x", response="00"', b"", onvif_envelope(
            f"<timg:GetMoveOptions>{source}</timg:GetMoveOptions>")),
    ]
    for i, (flag, auth, host, body) in enumerate(bodies):
        write("onvif_handle", f"hand_{i}", bytes([flag]) + auth + SEP + host + SEP + body)


def markup_scan_seeds():
    texts = [style(DEVICES[0], ""), onvif_envelope("<a v='1'>&amp;&#x41;&#66;\u00e9</a>"),
             b"<?xml version='1.0'?><!-- c --><a><![CDATA[<b>]]><b/></a>",
             b"<a>\xc3</a><a>&#x</a>x1;</a>", b"<?x ><a>?></a>"]
    for i, text in enumerate(texts):
        write("markup_scan", f"hand_{i}", text)


def device_files_seeds():
    """camera.conf, machineinfo.ini, the debug switch, moduleConfig.xml."""
    conf = (b"ch=1 dynamic 34 default=5 type=1 items=1,2,3\nvalue 34 7 # seven\nfail 35 -1\n"
            b"status 34 2\ndn night\nversion V5.1 build 7\nstream fps=25 encoder=1 height=1080\n"
            b"fault write nospace after=2\nfault off\n")
    for i, device in enumerate(DEVICES):
        files = [b"", device / "mnt/mtd/code/factory_setting/machineinfo.ini", b"3\n1\n",
                 device / "hd1/moduleConfig/moduleConfig.xml"]
        files[0] = conf if i == 0 else b""
        data = [f if isinstance(f, bytes) else f.read_bytes() for f in files]
        write("device_files", f"{device.name}", SEP.join(data))


def sensorctl_command_seeds():
    scripts = [b"set brightness=60 mirror=\"Rotate 180\"\nget brightness contrast\nall\n",
               b"set (34,70) nosave\nset-raw x(34,60)y\nget (34,35)\nget (brightness,key_35)\n",
               b"scheme 1\nmode 1\nflush\nrestore brightness\nrevert\nlist\nstyle\n",
               b"sim dynamic 34 default=5 items=1,2\nsim ch=1 value 34 7\nsim dn night\n"
               b"sim time 21:30\nsim mark a\nrange 34\nexec 34\ncheck (34,60)\n",
               b"focus far\nzoom 3\niris up\nshutter 2\nir 1\nwhite-mode 1\nlock on\n"
               b"ptz 1\nhelp set\nhelp\n"]
    for i, text in enumerate(scripts):
        write("sensorctl_command", f"hand_{i}", text)


def main():
    if CORPUS.exists():
        shutil.rmtree(CORPUS)
    merge_style_seeds()
    dna_style_seeds()
    detail_field_seeds()
    keyval_str2st_seeds()
    parse_sensor_parameter_seeds()
    keyval_from_file_seeds()
    onvif_handle_seeds()
    markup_scan_seeds()
    device_files_seeds()
    sensorctl_command_seeds()


if __name__ == "__main__":
    main()
