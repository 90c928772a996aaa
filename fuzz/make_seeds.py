#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets from the fixture images.

Every seed is a small slice of a real image: boot sectors, FAT sectors,
directory sectors, MFT records, partition tables. Whole volumes are written
in the sparse layout of fuzz/sparse_image.h with only the sectors that hold
structures (file contents are left out: they read as zeros).

usage: make_seeds.py [--cli SALVAGE_CLI] [OUTDIR]   (default: fuzz/corpus beside this script)
With --cli, the scanning logs that Basic Searches of the fixtures write are
seeds of the log loader too. Needs zstd. The seeds are committed; run this again when the fixtures change.
"""

import json
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "tests", "fixtures")
MAX_SECTORS = 1 << 17  # kMaxSectors of sparse_image.h
SELECTOR = {"FAT16": 0, "FAT32": 1, "exFAT": 2, "NTFS": 3}


def u16(b, o):
    return struct.unpack_from("<H", b, o)[0]


def u32(b, o):
    return struct.unpack_from("<I", b, o)[0]


class Volume:
    def __init__(self, image, manifest, index):
        v = manifest["volumes"][index]
        self.fs = v["fileSystem"]
        self.start = v["startSector"]
        self.count = v["sectorCount"]
        self.entries = v.get("entries", [])
        self.bytes = image[self.start * 512:(self.start + self.count) * 512]
        boot = self.bytes[:512]
        if self.fs in ("FAT16", "FAT32"):
            k = u16(boot, 11) // 512 or 1
            self.spc = boot[13] * k
            reserved = u16(boot, 14) * k
            spf = (u16(boot, 22) or u32(boot, 36)) * k
            self.fat_start = reserved
            self.fat_sectors = spf
            root_units = (u16(boot, 17) * 32 + 511) // 512
            self.root_start = reserved + boot[16] * spf
            self.root_sectors = root_units
            self.cluster0 = reserved + boot[16] * spf + root_units - 2 * self.spc
        elif self.fs == "exFAT":
            k = 1 << (boot[108] - 9)
            self.spc = (1 << boot[109]) * k
            self.fat_start = u32(boot, 80) * k
            self.fat_sectors = u32(boot, 84) * k
            self.cluster0 = u32(boot, 88) * k - 2 * self.spc
            self.root_cluster = u32(boot, 96)
        else:
            code = boot[13]
            self.spc = code if code <= 0x80 else 1 << (256 - code)
            self.cluster0 = 0
            self.mft = struct.unpack_from("<Q", boot, 48)[0] * self.spc

    def sector(self, n):
        return self.bytes[n * 512:(n + 1) * 512]

    def nonzero(self, n):
        return any(self.sector(n))

    def data_sectors(self):
        """Sectors of file contents, from the manifest's cluster runs."""
        out = set()
        for e in self.entries:
            if e.get("type") != "file":
                continue
            for first, last in e.get("clusterRuns", []):
                for c in range(first, last + 1):
                    s = self.cluster0 + c * self.spc
                    out.update(range(s, s + self.spc))
        return out

    def structure_sectors(self):
        """The sectors a seed of the whole volume keeps."""
        if self.fs == "NTFS":
            keep = set(range(0, 16)) | {self.count - 1}
            for n in range(self.count):
                s = self.sector(n)
                if s[:4] == b"FILE" and (n - self.mft) // 2 < 40:
                    keep.update((n, n + 1))
                elif s[:4] == b"INDX":
                    keep.update(range(n, n + 8))
            return sorted(k for k in keep if k < self.count and self.nonzero(k))
        data = self.data_sectors()
        return [n for n in range(self.count) if n not in data and self.nonzero(n)]


def sparse(total, selector, sectors, source, flags=0):
    """The layout of sparse_image.h: runs of consecutive sectors as chunks."""
    out = bytearray(struct.pack("<IBBH", min(total, MAX_SECTORS), selector, flags, 0))
    run = []

    def flush():
        if run:
            out.extend(struct.pack("<IH", run[0], len(run)))
            for n in run:
                out.extend(source(n))
            run.clear()

    for n in sectors:
        if n >= MAX_SECTORS:
            break
        if run and (n != run[-1] + 1 or len(run) == 0xFFFF):
            flush()
        run.append(n)
    flush()
    return bytes(out)


def load(name):
    with open(os.path.join(FIXTURES, name + ".manifest.json")) as f:
        manifest = json.load(f)
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, name + ".img")
        subprocess.run(["zstd", "-q", "-d", os.path.join(FIXTURES, name + ".img.zst"), "-o", path], check=True)
        with open(path, "rb") as f:
            image = f.read()
    return image, manifest


# Carve samples and the extension whose file-end rule reads them.
CARVE_SAMPLES = [
    ("baseline.jpg", "JPG"), ("progressive.jpg", "JPG"), ("exif_thumbnail.jpg", "JPG"),
    ("sample.png", "PNG"), ("animated.gif", "GIF"), ("sample.bmp", "BMP"), ("sample.wav", "WAV"),
    ("sample.webp", "WEBP"), ("faststart.mp4", "MP4"), ("sample.heic", "HEIC"), ("sample.pdf", "PDF"),
    ("sample.docx", "ZIP"), ("streamed.zip", "ZIP"), ("two_pages.tif", "TIF"), ("nikon.tif", "NEF"),
    ("live.mkv", "MKV"), ("sample.webm", "WEBM"), ("sample.sqlite", "SQLITE"), ("two_members.gz", "GZ"),
    ("sample.ogg", "OGG"), ("id3.mp3", "MP3"), ("sample.flac", "FLAC"), ("sample.7z", "7Z"),
    ("sample.doc", "DOC"), ("sample.psd", "PSD"), ("sample.wmv", "WMV"), ("sample.flv", "FLV"),
    ("sample.mpg", "MPG"), ("sample.m2ts", "M2TS"), ("sample.ts", "MTS"), ("sample.rtf", "RTF"),
    ("sample.xml", "XML"), ("sample.html", "HTML"),
]


def file_end_seeds(put):
    """The file_end target: the rule table's row of the extension, then a
    carve sample; large samples are cut to their first 4 KiB."""
    import re
    with open(os.path.join(HERE, "..", "src", "formats", "file_end.cpp")) as f:
        table = re.findall(r'FileEndRuleEntry\{"([^"]+)"', f.read())
    samples = os.path.join(FIXTURES, "carve_samples")
    for name, ext in CARVE_SAMPLES:
        with open(os.path.join(samples, name), "rb") as f:
            data = f.read()
        put("file_end", name.replace(".", "_"), bytes([table.index(ext)]) + data[:4096])
    # The same rules with their limit past the data: reads come back short.
    for name, ext in CARVE_SAMPLES[:6]:
        with open(os.path.join(samples, name), "rb") as f:
            data = f.read()
        put("file_end", name.replace(".", "_") + "_short", bytes([0x80 | table.index(ext)]) + data[: len(data) // 2])


def file_check_seeds(put):
    """The file_check target: the row of its name list (fuzz/file_check.cpp),
    then a sample: the JPEGs whole (the decoder walks them), and one cut short
    with its listed size past the data."""
    rows = {"jpg": 0, "png": 1, "zip": 2, "pdf": 3, "mp4": 4, "gz": 5, "tif": 6}
    samples = os.path.join(FIXTURES, "carve_samples")
    for name in ("baseline.jpg", "progressive.jpg", "restart.jpg", "exif_thumbnail.jpg", "plasma.jpg",
                 "flat_optimized.jpg", "sample.png", "sample.zip", "sample.pdf", "faststart.mp4", "sample.gz",
                 "sample.tif"):
        with open(os.path.join(samples, name), "rb") as f:
            data = f.read()
        row = rows[name.rsplit(".", 1)[1]]
        put("file_check", name.replace(".", "_"), bytes([row]) + data)
    with open(os.path.join(samples, "plasma.jpg"), "rb") as f:
        data = f.read()
    put("file_check", "plasma_jpg_short", bytes([0x80]) + data[: len(data) // 2])


def media_date_seeds(put):
    """The media_date target: a flag byte, then a dated sample whole, and
    the first half of each with its readers told there is more."""
    samples = os.path.join(FIXTURES, "dated_samples")
    for name in sorted(os.listdir(samples)):
        with open(os.path.join(samples, name), "rb") as f:
            data = f.read()
        put("media_date", name.replace(".", "_"), bytes([0]) + data)
        put("media_date", name.replace(".", "_") + "_short", bytes([1]) + data[: len(data) // 2])


def main():
    args = sys.argv[1:]
    cli = None
    if args[:1] == ["--cli"]:
        cli, args = args[1], args[2:]
    outdir = args[0] if args else os.path.join(HERE, "corpus")
    seeds = {}

    def put(target, name, data):
        seeds.setdefault(target, {})[name] = data

    volumes = {}
    for name in ("fat16", "fat32", "exfat", "ntfs", "fat32_stick", "exfat_stick", "ntfs_stick"):
        image, manifest = load(name)
        volumes[name] = vol = Volume(image, manifest, 0)
        keep = vol.structure_sectors()
        whole = sparse(vol.count, SELECTOR[vol.fs], keep, vol.sector)
        put("basic_search", name, whole)
        if vol.fs == "exFAT":
            put("exfat_directory", name, sparse(vol.count, 2, keep, vol.sector, flags=min(255, (vol.cluster0 + vol.root_cluster * vol.spc) // 8)))
        # Parameters: the boot region and the first directory clusters; FAT
        # also without its boot sector, so the geometry is worked out.
        head = [n for n in keep if n < 4096]
        if vol.fs == "NTFS":
            head = [n for n in keep if n < vol.mft + 16 or n == vol.count - 1]
        put("partition_params", name, sparse(vol.count, SELECTOR[vol.fs], head, vol.sector))
        if vol.fs in ("FAT16", "FAT32"):
            put("partition_params", name + "_no_boot", sparse(vol.count, SELECTOR[vol.fs], [n for n in head if n], vol.sector))
        put("boot_sector", name, vol.sector(0))

    # FAT directories: the root and each sub-directory's first sectors.
    for name in ("fat16", "fat32"):
        vol = volumes[name]
        if vol.fs == "FAT16":
            root = b"".join(vol.sector(vol.root_start + i) for i in range(4))
        else:
            s = vol.cluster0 + u32(vol.sector(0), 44) * vol.spc
            root = b"".join(vol.sector(s + i) for i in range(4))
        put("fat_directory_entry", name + "_root", root)
        dirs = [n for n in vol.structure_sectors() if vol.sector(n)[:2] == b". " and vol.sector(n)[32:35] == b".. "]
        for i, n in enumerate(dirs[:4]):
            put("fat_directory_entry", "%s_dir%d" % (name, i), vol.sector(n) + vol.sector(n + 1))
        # Chains: the FAT's first sectors with the most fragmented file.
        files = [e for e in vol.entries if e.get("type") == "file" and e.get("clusterRuns")]
        files.sort(key=lambda e: (-len(e["clusterRuns"]), e["path"]))
        fat = b"".join(vol.sector(vol.fat_start + i) for i in range(min(8, vol.fat_sectors)))
        for i, e in enumerate(files[:2]):
            clusters = sum(last - first + 1 for first, last in e["clusterRuns"])
            header = struct.pack("<BBHIII", 1 if vol.fs == "FAT32" else 0, 0, 0, e["firstCluster"], vol.fat_sectors, clusters)
            put("fat_chain", "%s_file%d" % (name, i), header + fat)

    # exFAT entry sets: the root directory's first cluster.
    for name in ("exfat", "exfat_stick"):
        vol = volumes[name]
        s = vol.cluster0 + vol.root_cluster * vol.spc
        put("exfat_entry_set", name + "_root", b"".join(vol.sector(s + i) for i in range(min(vol.spc, 8))))

    # MFT records: the system files, the root, and the files of the manifest.
    vol = volumes["ntfs"]
    records = {0, 1, 5, 6}
    records.update(e["mftRecord"] for e in vol.entries if "mftRecord" in e)
    for r in sorted(records)[:24]:
        rec = vol.bytes[(vol.mft + 2 * r) * 512:(vol.mft + 2 * r + 2) * 512]
        if rec[:4] != b"FILE":
            continue
        put("ntfs_record", "ntfs_rec%d" % r, rec)
        # The run list of a non-resident data attribute of the record as stored.
        at = u16(rec, 20)
        while at + 16 <= len(rec):
            kind, length = u32(rec, at), u32(rec, at + 4)
            if kind in (0, 0xFFFFFFFF) or length == 0 or at + length > len(rec):
                break
            if kind == 0x80 and rec[at + 8]:
                runs = rec[at + u16(rec, at + 32):at + length]
                put("ntfs_run_list", "ntfs_rec%d" % r, struct.pack("<HH", 0, len(runs)) + runs)
            at += length

    # Partition tables: each disk's sectors outside its volumes, and the
    # first sectors of each volume.
    for name in ("mbr_primaries", "mbr_extended", "mbr_tail", "gpt"):
        image, manifest = load(name)
        total = len(image) // 512
        inside = set()
        heads = set()
        for v in manifest["volumes"]:
            inside.update(range(v["startSector"], v["startSector"] + v["sectorCount"]))
            heads.update(range(v["startSector"], v["startSector"] + 2))

        def sec(n, image=image):
            return image[n * 512:(n + 1) * 512]

        keep = [n for n in range(total) if (n not in inside or n in heads) and any(sec(n))]
        put("partition_table", name, sparse(total, 0, keep, sec))
        put("boot_sector", name + "_mbr", sec(0) + bytes([sec(0)[446 + 4]]))

    # Scanning logs of Basic Searches of the small fixtures.
    if cli:
        for name in ("fat16", "exfat", "ntfs_stick"):
            with tempfile.TemporaryDirectory() as tmp:
                img = os.path.join(tmp, name + ".img")
                log = os.path.join(tmp, name + ".kvl")
                subprocess.run(["zstd", "-q", "-d", os.path.join(FIXTURES, name + ".img.zst"), "-o", img], check=True)
                subprocess.run([cli, "--quiet", "basic", img, "--log", log], check=True, stdout=subprocess.DEVNULL)
                with open(log, "rb") as f:
                    put("scan_log", name, f.read())

    file_end_seeds(put)
    media_date_seeds(put)
    file_check_seeds(put)

    total = 0
    for target, files in sorted(seeds.items()):
        d = os.path.join(outdir, target)
        os.makedirs(d, exist_ok=True)
        for name, data in sorted(files.items()):
            with open(os.path.join(d, name), "wb") as f:
                f.write(data)
            total += len(data)
        print("%-22s %3d seeds %8d bytes" % (target, len(files), sum(len(x) for x in files.values())))
    print("total %d bytes" % total)


if __name__ == "__main__":
    main()
