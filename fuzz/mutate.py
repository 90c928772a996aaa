#!/usr/bin/env python3
"""Damaged disk images and scanning logs made from the test fixtures.

Every case is named "<fixture>-<kind>-<index>" and made from its name and the
seed alone, so the same name always gives the same bytes: a finding of the
robustness run is replayed with

    fuzz/mutate.py --case NAME --out damaged.img

The kinds of damage:
  trunc    the image cut short (at 10, 50 or 90 % of its size, or anywhere)
  flip     bits flipped, over the whole image or inside a volume's metadata
  fat      FAT boot sector, FAT cells (chain loops, cells past the end) and
           directory entries (hostile sizes, first clusters, folder cycles)
  exfat    exFAT boot sector, FAT and entry sets (secondary counts, data
           lengths, first clusters, name lengths), checksums kept or not
  ntfs     NTFS boot sector, FILE records (update sequence, attribute
           lengths, run lists, sizes, parent references) and INDX records
  table    MBR entries, extended boot record loops, GPT header and entries
  carve    length fields of file headers (JPEG, PNG, ZIP, MP4, RIFF, BMP),
           and headers planted in many sectors
  log      a scanning log (made by the runner from the intact image) cut
           short, bit-flipped or with hostile string lengths and counts

Only the Python standard library and the zstd program are used.
"""

import argparse
import json
import os
import random
import re
import struct
import subprocess
import sys
import zlib

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fixtures")
IMAGE_KINDS = ("trunc", "flip", "fat", "exfat", "ntfs", "table", "carve")

HOSTILE32 = (0, 1, 2, 0x7F, 0xFF, 0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFF7, 0xFFFFFFFE, 0xFFFFFFFF)
HOSTILE64 = (0, 1, 1 << 32, 1 << 40, 1 << 62, (1 << 63) - 1, 1 << 63, (1 << 64) - 1)


def le16(b, o):
    return struct.unpack_from("<H", b, o)[0]


def le32(b, o):
    return struct.unpack_from("<I", b, o)[0]


def le64(b, o):
    return struct.unpack_from("<Q", b, o)[0]


def put16(b, o, v):
    if 0 <= o <= len(b) - 2:
        struct.pack_into("<H", b, o, v & 0xFFFF)


def put32(b, o, v):
    if 0 <= o <= len(b) - 4:
        struct.pack_into("<I", b, o, v & 0xFFFFFFFF)


def put64(b, o, v):
    if 0 <= o <= len(b) - 8:
        struct.pack_into("<Q", b, o, v & 0xFFFFFFFFFFFFFFFF)


def read_fixture(name):
    path = os.path.join(FIXTURES, name + ".img.zst")
    return subprocess.run(["zstd", "-dc", path], check=True, stdout=subprocess.PIPE).stdout


def fixture_names():
    return sorted(f[: -len(".img.zst")] for f in os.listdir(FIXTURES) if f.endswith(".img.zst"))


def aligned_hits(data, pattern, align, delta=0, limit=4096):
    """Offsets o where data[o:] starts with pattern and (o - delta) % align == 0."""
    hits = []
    pos = data.find(pattern)
    while pos >= 0 and len(hits) < limit:
        if (pos - delta) % align == 0:
            hits.append(pos - delta)
        pos = data.find(pattern, pos + 1)
    return hits


class Layout:
    """What the mutators need to know of an image: its volumes and tables."""

    def __init__(self, data):
        self.size = len(data)
        self.fat = [o for o in aligned_hits(data, b"FAT16   ", 512, 0x36) + aligned_hits(data, b"FAT32   ", 512, 0x52)
                    if data[o + 510: o + 512] == b"\x55\xaa" and le16(data, o + 0x0B) in (512, 4096)]
        self.exfat = [o for o in aligned_hits(data, b"EXFAT   ", 512, 3) if o + 512 <= len(data)]
        self.ntfs = [o for o in aligned_hits(data, b"NTFS    ", 512, 3) if o + 512 <= len(data)]
        self.mbr = data[510:512] == b"\x55\xaa" and any(data[446 + 16 * i + 4] for i in range(4))
        self.gpt = [o for o in (512, 4096) if data[o: o + 8] == b"EFI PART"]

    def file_systems(self, data):
        names = set()
        for o in self.fat:
            names.add("FAT32" if data[o + 0x52: o + 0x5A] == b"FAT32   " else "FAT16")
        if self.exfat:
            names.add("exFAT")
        if self.ntfs:
            names.add("NTFS")
        return sorted(names)


# ---------------------------------------------------------------- generic


def mutate_trunc(rng, data, layout):
    how = rng.choice(("10", "50", "90", "any", "sector", "tiny"))
    size = len(data)
    if how in ("10", "50", "90"):
        cut = size * int(how) // 100 // 512 * 512
    elif how == "sector":
        cut = rng.randrange(1, max(2, size // 512)) * 512
    elif how == "tiny":
        cut = rng.choice((0, 1, 511, 512, 513, 4096))
    else:
        cut = rng.randrange(0, size)
    del data[cut:]
    return f"cut at byte {cut} ({how})"


def flip_bits(rng, data, lo, hi, count):
    hi = min(hi, len(data))
    if hi <= lo:
        return 0
    for _ in range(count):
        o = rng.randrange(lo, hi)
        data[o] ^= 1 << rng.randrange(8)
    return count


def mutate_flip(rng, data, layout):
    starts = layout.fat + layout.exfat + layout.ntfs
    if starts and rng.random() < 0.6:
        base = rng.choice(starts)
        span = rng.choice((512, 8192, 1 << 20))
        n = flip_bits(rng, data, base, base + span, rng.randrange(1, 33))
        return f"{n} bits flipped in {span} bytes from {base}"
    n = flip_bits(rng, data, 0, len(data), rng.randrange(1, 257))
    return f"{n} bits flipped anywhere"


def zero_range(rng, data, layout):
    o = rng.randrange(0, max(1, len(data) // 512)) * 512
    n = rng.choice((512, 4096, 65536))
    data[o: o + n] = bytes(min(n, len(data) - o))
    return f"zeroed {n} bytes at {o}"


# ---------------------------------------------------------------- FAT


class FatVolume:
    def __init__(self, data, base):
        b = data
        self.base = base
        self.bps = le16(b, base + 0x0B) or 512
        self.spc = b[base + 0x0D] or 1
        self.reserved = le16(b, base + 0x0E)
        self.nfats = b[base + 0x10] or 1
        self.root_entries = le16(b, base + 0x11)
        total = le16(b, base + 0x13) or le32(b, base + 0x20)
        self.fat32 = b[base + 0x52: base + 0x5A] == b"FAT32   "
        self.fat_sectors = le16(b, base + 0x16) or le32(b, base + 0x24)
        self.fat_start = base + self.reserved * self.bps
        root_bytes = self.root_entries * 32
        self.root_start = self.fat_start + self.nfats * self.fat_sectors * self.bps
        self.data_start = self.root_start + (0 if self.fat32 else (root_bytes + self.bps - 1) // self.bps * self.bps)
        self.cluster_bytes = self.bps * self.spc
        data_sectors = max(0, total - (self.data_start - base) // self.bps)
        self.clusters = data_sectors // self.spc
        self.root_cluster = le32(b, base + 0x2C) if self.fat32 else 0
        self.cell = 4 if self.fat32 else 2

    def cell_offset(self, cluster, copy=0):
        return self.fat_start + copy * self.fat_sectors * self.bps + cluster * self.cell

    def cluster_offset(self, cluster):
        return self.data_start + (cluster - 2) * self.cluster_bytes

    def get(self, data, cluster):
        o = self.cell_offset(cluster)
        if o + self.cell > len(data):
            return 0
        return le32(data, o) & 0x0FFFFFFF if self.fat32 else le16(data, o)

    def put(self, data, cluster, value, all_copies):
        for copy in range(self.nfats if all_copies else 1):
            o = self.cell_offset(cluster, copy)
            if self.fat32:
                put32(data, o, value)
            else:
                put16(data, o, value)

    def entries(self, data):
        """Offsets of short directory entries: the root's and those of folders with a "." entry."""
        starts = []
        if self.fat32:
            if self.root_cluster >= 2:
                starts.append((self.cluster_offset(self.root_cluster), self.cluster_bytes))
        else:
            starts.append((self.root_start, self.root_entries * 32))
        end = min(len(data), self.data_start + self.clusters * self.cluster_bytes)
        pos = data.find(b".          \x10", self.data_start, end)
        while pos >= 0 and len(starts) < 256:
            if (pos - self.data_start) % self.cluster_bytes == 0:
                starts.append((pos, self.cluster_bytes))
            pos = data.find(b".          \x10", pos + 1, end)
        found = []
        for start, length in starts:
            for o in range(start, min(start + length, len(data) - 32), 32):
                first, attr = data[o], data[o + 11]
                if first == 0:
                    break
                if attr == 0x0F or attr & 0x08:
                    continue
                found.append(o)
        return found


def mutate_fat(rng, data, layout):
    if not layout.fat:
        return mutate_flip(rng, data, layout)
    v = FatVolume(data, rng.choice(layout.fat))
    b = v.base
    what = rng.choice(("boot", "loop", "past", "entry", "entry", "entry", "cycle"))
    if what == "boot":
        field, width = rng.choice(((0x0B, 2), (0x0D, 1), (0x0E, 2), (0x10, 1), (0x11, 2), (0x13, 2), (0x16, 2),
                                   (0x20, 4), (0x24, 4), (0x2C, 4)))
        value = rng.choice(HOSTILE32)
        if width == 1:
            value &= 0xFF
            data[b + field] = value
        elif width == 2:
            value &= 0xFFFF
            put16(data, b + field, value)
        else:
            put32(data, b + field, value)
        return f"FAT boot at {b}: field 0x{field:X} = 0x{value:X}"
    used = [c for c in range(2, min(v.clusters + 2, 65536)) if v.get(data, c) not in (0,)]
    if what in ("loop", "past") and used:
        c = rng.choice(used)
        if what == "loop":
            target = rng.choice((c, rng.choice(used), 2))
        else:
            target = rng.choice((v.clusters + 2, v.clusters + 1000, 0x0FFFFFF6 if v.fat32 else 0xFFF6, 1))
        v.put(data, c, target, rng.random() < 0.7)
        return f"FAT at {b}: cell {c} = 0x{target:X}"
    entries = v.entries(data)
    if not entries:
        return mutate_flip(rng, data, layout)
    o = rng.choice(entries)
    if what == "cycle":
        # A sub-folder (or a file turned into one) whose cluster is its own
        # folder's or the root's: the folder walk must not go round.
        data[o + 11] = 0x10
        target = rng.choice((v.root_cluster, 0, (o - v.data_start) // v.cluster_bytes + 2))
        put16(data, o + 26, target)
        put16(data, o + 20, target >> 16)
        return f"FAT entry at {o}: folder with first cluster {target}"
    field = rng.choice(("size", "size", "cluster", "attr", "deleted", "name"))
    if field == "size":
        value = rng.choice((0xFFFFFFFF, 0x7FFFFFFF, 8 << 20, v.cluster_bytes * 2 + 1, le32(data, o + 28) + (8 << 20)))
        put32(data, o + 28, value)
    elif field == "cluster":
        value = rng.choice((0, 1, v.clusters + 2, v.clusters + 100, 0xFFFF, 0x0FFFFFFF, rng.randrange(2, v.clusters + 2)))
        put16(data, o + 26, value)
        put16(data, o + 20, value >> 16)
    elif field == "attr":
        value = rng.choice((0x10, 0x08, 0x0F, 0xFF, 0x00, 0x16))
        data[o + 11] = value
    elif field == "deleted":
        value = 0xE5
        data[o] = value
    else:
        value = rng.choice((0x2F, 0x00, 0x05, 0x2E, 0x5C, 0x7F))
        data[o + rng.randrange(11)] = value
    return f"FAT entry at {o}: {field} = 0x{value:X}"


# ---------------------------------------------------------------- exFAT


def exfat_set_checksum(data, o, secondaries):
    c = 0
    end = o + 32 * (secondaries + 1)
    if end > len(data):
        return
    for i in range(o, end):
        if i in (o + 2, o + 3):
            continue
        c = (((c << 15) | (c >> 1)) + data[i]) & 0xFFFF
    put16(data, o + 2, c)


def mutate_exfat(rng, data, layout):
    if not layout.exfat:
        return mutate_flip(rng, data, layout)
    base = rng.choice(layout.exfat)
    bps = 1 << min(data[base + 0x6C], 12)
    what = rng.choice(("boot", "fat", "set", "set", "set", "set"))
    if what == "boot":
        field, width = rng.choice(((0x50, 4), (0x54, 4), (0x58, 4), (0x5C, 4), (0x60, 4), (0x48, 8), (0x6C, 1),
                                   (0x6D, 1), (0x6E, 1)))
        if width == 1:
            value = rng.choice((0, 8, 9, 12, 25, 31, 32, 255))
            data[base + field] = value
        elif width == 4:
            value = rng.choice(HOSTILE32)
            put32(data, base + field, value)
        else:
            value = rng.choice(HOSTILE64)
            put64(data, base + field, value)
        return f"exFAT boot at {base}: field 0x{field:X} = 0x{value:X}"
    fat = base + le32(data, base + 0x50) * bps
    clusters = le32(data, base + 0x5C)
    if what == "fat":
        c = rng.randrange(2, max(3, min(clusters + 2, 1 << 16)))
        value = rng.choice((c, 2, clusters + 2, 0xFFFFFFF7, 1, rng.randrange(2, max(3, clusters + 2))))
        put32(data, fat + 4 * c, value)
        return f"exFAT FAT at {fat}: cell {c} = 0x{value:X}"
    sets = [m.start() for m in re.finditer(rb"[\x85\x05][\s\S]{31}[\xc0\x40]", data) if m.start() % 32 == 0]
    if not sets:
        return mutate_flip(rng, data, layout)
    o = rng.choice(sets[:4096])
    secondaries = data[o + 1]
    field = rng.choice(("count", "length", "valid", "cluster", "namelen", "flags", "attr", "type"))
    s = o + 32
    if field == "count":
        value = rng.choice((0, 1, 2, 17, 18, 19, 255))
        data[o + 1] = value
    elif field == "length":
        value = rng.choice(HOSTILE64 + (1 << 40,))
        put64(data, s + 24, value)
    elif field == "valid":
        value = rng.choice(HOSTILE64)
        put64(data, s + 8, value)
    elif field == "cluster":
        value = rng.choice((0, 1, clusters + 2, clusters + 1000, 0xFFFFFFFF, rng.randrange(2, max(3, clusters + 2))))
        put32(data, s + 20, value)
    elif field == "namelen":
        value = rng.choice((0, 1, 15, 16, 255))
        data[s + 3] = value
    elif field == "flags":
        value = data[s + 1] ^ rng.choice((0x01, 0x02, 0x03))
        data[s + 1] = value
    elif field == "attr":
        value = le16(data, o + 4) ^ 0x10
        put16(data, o + 4, value)
    else:
        value = rng.choice((0x85, 0x05, 0xC0, 0xC1, 0x41, 0x00, 0x81, 0x83))
        data[s + 32 * rng.randrange(0, 2)] = value
    keep = rng.random() < 0.7
    if keep:
        exfat_set_checksum(data, o, min(data[o + 1], secondaries + 1))
    return f"exFAT set at {o}: {field} = 0x{value:X}{' (checksum kept)' if keep else ''}"


# ---------------------------------------------------------------- NTFS


def ntfs_attributes(data, rec, size):
    """(offset, type) of each attribute of the record at rec."""
    out = []
    o = rec + le16(data, rec + 0x14)
    while rec <= o < rec + size - 8 and len(out) < 32:
        kind, length = le32(data, o), le32(data, o + 4)
        if kind == 0xFFFFFFFF or length < 16 or o + length > rec + size:
            break
        out.append((o, kind))
        o += length
    return out


HOSTILE_RUNS = (
    b"\x88" + b"\xff" * 16 + b"\x00",                      # an 8-byte length and offset of all ones
    b"\x11\x00\x10\x00",                                    # a run of no clusters
    b"\x31\x10\x00\x00\x80\x00",                            # an offset far before the volume
    b"\xff\x01\x02\x03",                                    # field sizes past eight bytes
    b"\x21\xff\xff\x7f\x21\xff\xff\x7f\x00",                # runs past the volume end
    b"\x11\x01\x01" * 64 + b"\x00",                         # many runs, each one cluster on
    b"\x11\x04\x02\x11\x04\x00\x11\x04\x00\x00",            # the same clusters again and again
    b"\x01\x10\x11\x08\x02\x00",                            # a sparse run, then data
    b"\x48\xff\xff\xff\xff\xff\xff\xff\x7f\x00",            # a huge sparse run
    b"\x11\x20",                                            # cut before its offset, no end mark
)


def mutate_ntfs(rng, data, layout):
    if not layout.ntfs:
        return mutate_flip(rng, data, layout)
    base = rng.choice(layout.ntfs)
    what = rng.choice(("boot", "record", "record", "attr", "attr", "runs", "runs", "index"))
    if what == "boot":
        field, width = rng.choice(((0x0B, 2), (0x0D, 1), (0x28, 8), (0x30, 8), (0x38, 8), (0x40, 1), (0x44, 1)))
        if width == 1:
            value = rng.choice((0, 1, 3, 0x7F, 0x80, 0xF6, 0xE0, 0xFF))
            data[base + field] = value
        elif width == 2:
            value = rng.choice((0, 1, 256, 513, 4096, 0xFFFF))
            put16(data, base + field, value)
        else:
            value = rng.choice(HOSTILE64)
            put64(data, base + field, value)
        return f"NTFS boot at {base}: field 0x{field:X} = 0x{value:X}"
    if what == "index":
        recs = aligned_hits(data, b"INDX", 512)
        if not recs:
            return mutate_flip(rng, data, layout)
        r = rng.choice(recs)
        # Index header at 0x18: entries offset, used size, allocated size.
        field = rng.choice((0x04, 0x06, 0x18, 0x1C, 0x20, 0x58, 0x5A))
        value = rng.choice((0, 1, 8, 0x10, 0xFFFF, 0xFFFFFFFF, 0x1000))
        if field in (0x04, 0x06):
            put16(data, r + field, value)
        elif field in (0x58, 0x5A):
            # The first entry's length and key length (entries start at 0x40 + 0x18).
            put16(data, r + field, value)
        else:
            put32(data, r + field, value)
        return f"INDX at {r}: field 0x{field:X} = 0x{value:X}"
    recs = aligned_hits(data, b"FILE", 512)
    recs = [r for r in recs if r >= base]
    if not recs:
        return mutate_flip(rng, data, layout)
    # Record 0 ($MFT) now and then: its run list places every other record.
    r = recs[0] if rng.random() < 0.15 else rng.choice(recs)
    size = 1024
    if what == "record":
        field = rng.choice((0x04, 0x06, 0x14, 0x16, 0x18, 0x1C, 0x20, 0x28))
        value = rng.choice((0, 1, 2, 3, 0x30, 0x200, 0x3FF, 0x400, 0xFFFF))
        if field in (0x18, 0x1C, 0x20):
            value = rng.choice(HOSTILE32) if field != 0x20 else rng.choice((0, 1, 5, 0xFFFFFFFF))
            put32(data, r + field, value)
        else:
            put16(data, r + field, value)
        return f"FILE at {r}: field 0x{field:X} = 0x{value:X}"
    attrs = ntfs_attributes(data, r, size)
    if not attrs:
        return f"FILE at {r} without attributes: {mutate_flip(rng, data, layout)}"
    if what == "runs":
        nonres = [a for a in attrs if data[a[0] + 8] == 1]
        if nonres:
            a, kind = rng.choice(nonres)
            if rng.random() < 0.5:
                runs = rng.choice(HOSTILE_RUNS)
                start = a + le16(data, a + 0x20)
                end = min(a + le32(data, a + 4), r + size)
                if start < end:
                    chunk = runs[: end - start]
                    data[start: start + len(chunk)] = chunk
                return f"FILE at {r}: attribute 0x{kind:X} run list {runs[:8].hex()}..."
            field = rng.choice((0x10, 0x18, 0x20, 0x22, 0x28, 0x30, 0x38, 0x40))
            value = rng.choice(HOSTILE64 + (8 << 20, 4096 * 3 + 1))
            if field in (0x20, 0x22):
                put16(data, a + field, value)
            else:
                put64(data, a + field, value)
            return f"FILE at {r}: attribute 0x{kind:X} field 0x{field:X} = 0x{value:X}"
    a, kind = rng.choice(attrs)
    field = rng.choice(("length", "valuelen", "valueoff", "nameoff", "parent", "namelen", "kind"))
    if field == "length":
        value = rng.choice((0, 8, 16, 0x18, 0x3FF, 0xFFFFFFFF, le32(data, a + 4) + 8))
        put32(data, a + 4, value)
    elif field == "valuelen" and data[a + 8] == 0:
        value = rng.choice(HOSTILE32)
        put32(data, a + 0x10, value)
    elif field == "valueoff" and data[a + 8] == 0:
        value = rng.choice((0, 0x18, 0x3FF, 0xFFFF))
        put16(data, a + 0x14, value)
    elif field == "nameoff":
        data[a + 9] = rng.choice((1, 0x7F, 0xFF))
        value = rng.choice((0, 0x3FF, 0xFFFF))
        put16(data, a + 0x0A, value)
    elif kind == 0x30 and data[a + 8] == 0:
        v = a + le16(data, a + 0x14)
        if field == "parent":
            # A parent that is the record itself, record 0, or far away.
            value = rng.choice((0, 5, 0xFFFFFFFFFFFF, (r - recs[0]) // size))
            put64(data, v, value | (rng.randrange(0, 3) << 48))
        else:
            value = rng.choice((0, 1, 0x7F, 0xFF))
            if v + 0x40 < len(data):
                data[v + 0x40] = value
    else:
        value = rng.choice((0x10, 0x30, 0x80, 0x90, 0xA0, 0xB0, 0x20, 0x00, 0xFFFFFFFF))
        put32(data, a, value)
        field = "kind"
    return f"FILE at {r}: attribute 0x{kind:X} at {a}: {field}"


# ---------------------------------------------------------------- partition tables


def gpt_fix_crc(data, hdr, entries_too):
    hsize = le32(data, hdr + 0x0C)
    if not 92 <= hsize <= 512:
        return
    if entries_too:
        lba = le64(data, hdr + 0x48)
        count, esize = le32(data, hdr + 0x50), le32(data, hdr + 0x54)
        unit = hdr  # 512 or 4096: the header's own LBA is 1
        start = lba * unit
        if count * esize <= 1 << 20 and start + count * esize <= len(data):
            put32(data, hdr + 0x58, zlib.crc32(bytes(data[start: start + count * esize])))
    put32(data, hdr + 0x10, 0)
    put32(data, hdr + 0x10, zlib.crc32(bytes(data[hdr: hdr + hsize])))


def mutate_table(rng, data, layout):
    if layout.gpt and rng.random() < 0.5:
        hdr = layout.gpt[0]
        if rng.random() < 0.5:
            field = rng.choice((0x0C, 0x20, 0x28, 0x30, 0x48, 0x50, 0x54))
            value = rng.choice(HOSTILE32 + (128, 129, 1 << 20))
            if field in (0x0C, 0x50, 0x54):
                put32(data, hdr + field, value)
            else:
                put64(data, hdr + field, rng.choice(HOSTILE64 + (value,)))
            gpt_fix_crc(data, hdr, False)
            return f"GPT header field 0x{field:X} hostile"
        start = le64(data, hdr + 0x48) * hdr
        n = rng.randrange(0, 4)
        e = start + 128 * n
        field = rng.choice((0x20, 0x28))
        value = rng.choice(HOSTILE64 + (le64(data, e + 0x20) if e + 0x28 <= len(data) else 0,))
        put64(data, e + field, value)
        gpt_fix_crc(data, hdr, True)
        return f"GPT entry {n} field 0x{field:X} = 0x{value:X} (CRCs made to match)"
    if not layout.mbr and rng.random() < 0.5:
        # A table on a disk that had none.
        data[510:512] = b"\x55\xaa"
    n = rng.randrange(4)
    e = 446 + 16 * n
    what = rng.choice(("start", "size", "type", "ebrloop", "overlap"))
    if what == "start":
        value = rng.choice(HOSTILE32 + (len(data) // 512, len(data) // 512 - 1))
        put32(data, e + 8, value)
    elif what == "size":
        value = rng.choice(HOSTILE32 + (len(data) // 512,))
        put32(data, e + 12, value)
    elif what == "type":
        value = rng.choice((0x05, 0x0F, 0x85, 0x06, 0x0B, 0x0C, 0x07, 0xEE, 0x42, 0x00))
        data[e + 4] = value
    elif what == "overlap":
        value = le32(data, 446 + 8)
        put32(data, e + 8, value)
        put32(data, e + 12, rng.choice((le32(data, 446 + 12), 0xFFFFFFFF)))
        data[e + 4] = data[e + 4] or 0x0C
    else:
        # An extended partition whose boot record links back to itself or
        # to the disk's first sector.
        ext = None
        for i in range(4):
            if data[446 + 16 * i + 4] in (0x05, 0x0F, 0x85):
                ext = 446 + 16 * i
        if ext is None:
            ext = e
            data[e + 4] = 0x05
            put32(data, e + 8, rng.randrange(1, max(2, len(data) // 512)))
            put32(data, e + 12, 2048)
        first = le32(data, ext + 8)
        ebr = first * 512
        if ebr + 512 <= len(data):
            data[ebr + 510: ebr + 512] = b"\x55\xaa"
            data[ebr + 446 + 16 + 4] = 0x05
            put32(data, ebr + 446 + 16 + 8, rng.choice((0, 0xFFFFFFFF - first, 1 << 31)))
            put32(data, ebr + 446 + 16 + 12, 1)
        value = first
    return f"MBR entry {n}: {what} = 0x{value:X}"


# ---------------------------------------------------------------- carving headers


CARVE_FIELDS = (
    # (signature, offset of a length field from the signature, width, big-endian)
    (b"\xff\xd8\xff\xe0", 4, 2, True),
    (b"\xff\xd8\xff\xe1", 4, 2, True),
    (b"\x89PNG\r\n\x1a\n", 8, 4, True),
    (b"PK\x03\x04", 18, 4, False),
    (b"PK\x03\x04", 26, 2, False),
    (b"PK\x01\x02", 20, 4, False),
    (b"PK\x05\x06", 12, 4, False),
    (b"ftyp", -4, 4, True),
    (b"moov", -4, 4, True),
    (b"mdat", -4, 4, True),
    (b"RIFF", 4, 4, False),
    (b"BM", 2, 4, False),
    (b"GIF89a", 6, 2, False),
    (b"%PDF", 0, 0, False),
)
PLANTS = (
    b"\x00\x00\x00\x18ftypisom\x00\x00\x02\x00isomiso2",
    b"\x89PNG\r\n\x1a\n\xff\xff\xff\xffIHDR",
    b"\xff\xd8\xff\xe0\xff\xffJFIF\x00",
    b"PK\x03\x04\x14\x00\x00\x00\x08\x00" + b"\xff" * 16,
    b"RIFF\xff\xff\xff\x7fAVI LIST",
)


def mutate_carve(rng, data, layout):
    if rng.random() < 0.25:
        # Headers in many sectors: each one a candidate file.
        plant = rng.choice(PLANTS)
        start = rng.randrange(0, max(1, len(data) // 512 - 64)) * 512
        n = rng.choice((8, 32, 64))
        for i in range(n):
            o = start + i * 512
            data[o: o + len(plant)] = plant[: max(0, len(data) - o)]
        return f"{len(plant)}-byte header planted in {n} sectors from {start}"
    hits = []
    for sig, off, width, big in CARVE_FIELDS:
        for o in aligned_hits(data, sig, 1, 0, 64):
            if width and 0 <= o + off and o + off + width <= len(data):
                hits.append((o, sig, off, width, big))
    if not hits:
        return mutate_flip(rng, data, layout)
    o, sig, off, width, big = rng.choice(hits)
    value = rng.choice((0, 1, 2, 7, 8, 0xFFFF, 0x7FFFFFFF, 0xFFFFFFFF, len(data), len(data) * 2))
    value &= (1 << (8 * width)) - 1
    data[o + off: o + off + width] = value.to_bytes(width, "big" if big else "little")
    return f"{sig[:4]!r} header at {o}: length field +{off} = 0x{value:X}"


# ---------------------------------------------------------------- scanning logs


def mutate_log(rng, data):
    what = rng.choice(("cut", "cut", "flip", "strlen", "count", "count", "tail"))
    if what == "cut":
        cut = rng.randrange(0, max(1, len(data)))
        del data[cut:]
        return f"log cut at byte {cut}"
    if what == "tail":
        cut = max(0, len(data) - rng.randrange(1, 200))
        del data[cut:]
        return f"log cut at byte {cut} (its last sections)"
    if what == "flip":
        n = flip_bits(rng, data, 0, len(data), rng.randrange(1, 17))
        return f"{n} bits flipped in the log"
    if what == "strlen":
        hits = aligned_hits(bytes(data), b"\xff\xfe\xff", 1, 0, 4096)
        if hits:
            o = rng.choice(hits) + 3
            value = rng.choice((0xFF, 0xFE, 0x00, 0x7F))
            data[o] = value
            if value == 0xFF:
                # The long form: a 16-bit (then 32-bit) length follows.
                data[o + 1: o + 3] = rng.choice((b"\xff\xff", b"\xfe\xff", b"\x00\x80"))
            return f"log string length at {o} = 0x{value:X}"
    o = rng.randrange(0, max(1, len(data) - 4))
    value = rng.choice(HOSTILE32)
    put32(data, o, value)
    return f"log 32-bit value at {o} = 0x{value:X}"


# ---------------------------------------------------------------- cases

MUTATORS = {"trunc": mutate_trunc, "flip": mutate_flip, "fat": mutate_fat, "exfat": mutate_exfat,
            "ntfs": mutate_ntfs, "table": mutate_table, "carve": mutate_carve}


def case_rng(seed, name):
    return random.Random(f"{seed}:{name}")


def make_image(seed, name, data):
    """The damaged image of case NAME (fixture-kind-index) from the fixture's bytes; returns (bytes, notes)."""
    fixture, kind, _ = name.rsplit("-", 2)
    rng = case_rng(seed, name)
    out = bytearray(data)
    layout = Layout(out)
    notes = []
    # One to three edits of the kind, and now and then a truncation or a
    # zeroed block on top.
    edits = [MUTATORS[kind] for _ in range(rng.choice((1, 1, 1, 2, 3)))]
    if kind != "trunc" and rng.random() < 0.1:
        edits.append(mutate_trunc)
    if rng.random() < 0.05:
        edits.append(zero_range)
    for edit in edits:
        # An earlier cut can leave a later edit nothing to work on.
        if not out:
            notes.append("nothing left to edit")
            break
        try:
            notes.append(edit(rng, out, layout))
        except (IndexError, ValueError, struct.error) as e:
            notes.append(f"{edit.__name__} left off: {e}")
    return bytes(out), notes


def make_log(seed, name, data):
    rng = case_rng(seed, name)
    out = bytearray(data)
    notes = []
    for _ in range(rng.choice((1, 1, 2))):
        try:
            notes.append(mutate_log(rng, out) if out else "nothing left to edit")
        except (IndexError, ValueError, struct.error) as e:
            notes.append(f"log edit left off: {e}")
    return bytes(out), notes


def kinds_for(layout):
    kinds = ["trunc", "flip", "table", "carve"]
    if layout.fat:
        kinds.append("fat")
    if layout.exfat:
        kinds.append("exfat")
    if layout.ntfs:
        kinds.append("ntfs")
    return kinds


def plan(seed, fixtures, per_fixture, logs_per_fixture):
    """The case names: per fixture, image cases spread over the kinds that fit it, then log cases."""
    cases = []
    for fixture in fixtures:
        layout = Layout(read_fixture(fixture))
        kinds = kinds_for(layout)
        # The file-system kinds get twice the share of the generic ones.
        weighted = [k for k in kinds for _ in range(2 if k in ("fat", "exfat", "ntfs") else 1)]
        for i in range(per_fixture):
            cases.append(f"{fixture}-{weighted[i % len(weighted)]}-{i:04d}")
        for i in range(logs_per_fixture):
            cases.append(f"{fixture}-log-{i:04d}")
    return cases


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--seed", default="1")
    ap.add_argument("--case", help="make this one case (an image case; a log case needs --log)")
    ap.add_argument("--log", help="the intact scanning log a log case damages")
    ap.add_argument("--out", help="where the damaged image or log goes")
    ap.add_argument("--list", action="store_true", help="print the case names of a plan")
    ap.add_argument("--fixtures", default="", help="comma-separated fixture names (default: all)")
    ap.add_argument("--per-fixture", type=int, default=20)
    ap.add_argument("--logs-per-fixture", type=int, default=4)
    args = ap.parse_args()
    if args.list:
        fixtures = args.fixtures.split(",") if args.fixtures else fixture_names()
        for name in plan(args.seed, fixtures, args.per_fixture, args.logs_per_fixture):
            print(name)
        return 0
    if not args.case or not args.out:
        ap.error("--case and --out, or --list")
    fixture, kind, _ = args.case.rsplit("-", 2)
    if kind == "log":
        if not args.log:
            ap.error("a log case damages the log given with --log")
        with open(args.log, "rb") as f:
            out, notes = make_log(args.seed, args.case, f.read())
    else:
        out, notes = make_image(args.seed, args.case, read_fixture(fixture))
    with open(args.out, "wb") as f:
        f.write(out)
    print(json.dumps({"case": args.case, "notes": notes}))
    return 0


if __name__ == "__main__":
    sys.exit(main())
