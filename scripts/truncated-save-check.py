#!/usr/bin/env python3
"""Saves from truncated copies of disk images and checks the save's ledger.

    scripts/truncated-save-check.py CLI [IMAGE|DIR]... [--cuts 10,50,90] [--keep]

Every image (a DIR gives its *.img and *.img.zst files; default: the committed
fixtures in tests/fixtures) is cut to each percentage of its size, as an
imaging run that stopped early leaves it, and saved whole-disk and from each
partition the disk lists with `save --json`. Each save must hold:

- the exit status is 0, 1 or 3, and says what the ledger says: 0 only when
  every file was written whole or skipped by choice, 1 only when nothing came
  out, 3 otherwise;
- the outcome counts add up to filesTotal;
- every file not written whole is named in "notWhole" with its reason, and
  their number is the damaged, short and not-written counts together;
- a short file is never left under its own name, and a file not written is
  not in the destination at all;
- no file in the destination is larger than the image.

Prints one line per failed check and a count at the end; exits 1 on any
failure.
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def images_of(paths):
    out = []
    for path in paths:
        if os.path.isdir(path):
            for name in sorted(os.listdir(path)):
                if name.endswith(".img") or name.endswith(".img.zst"):
                    out.append(os.path.join(path, name))
        else:
            out.append(path)
    return out


def unpacked(image, work):
    if not image.endswith(".zst"):
        return image
    target = os.path.join(work, os.path.basename(image)[:-4])
    subprocess.run(["zstd", "-q", "-d", "-f", image, "-o", target], check=True)
    return target


def run(cli, args):
    return subprocess.run([cli, "--quiet"] + args, capture_output=True, text=True, timeout=600)


def partition_count(cli, image):
    p = run(cli, ["drives", "--image", image, "--json"])
    try:
        disks = json.loads(p.stdout)["disks"]
    except (ValueError, KeyError):
        return 0
    for disk in disks:
        if disk.get("devicePath", "").endswith(os.path.basename(image)) or len(disks) == 1:
            return len(disk.get("partitions", []))
    return 0


def check_save(cli, image, selection, dest, image_size):
    """The failed checks of one save, as lines; None when no save was made
    (the selection holds no file system to save from)."""
    shutil.rmtree(dest, ignore_errors=True)
    p = run(cli, ["save", image] + selection + ["--dest", dest, "--json"])
    try:
        j = json.loads(p.stdout)
    except ValueError:
        if p.returncode == 1 and not os.path.exists(dest):
            return None  # refused before saving (no file system there): one line on stderr
        return [f"exit {p.returncode} without a JSON document: {p.stderr.strip()[:200]}"]
    problems = []
    o = j["outcomes"]
    total = j["filesTotal"]
    if sum(o.values()) != total:
        problems.append(f"outcomes {o} add up to {sum(o.values())}, not filesTotal {total}")
    not_whole = j["notWhole"]
    expected = o["damaged"] + o["short"] + o["notWritten"]
    listed = [x for x in not_whole if x["outcome"] != "skipped"]
    if len(listed) != expected:
        problems.append(f"{len(listed)} files named in notWhole, {expected} counted damaged, short or not written")
    for x in listed:
        if not x.get("path") or not x.get("reason"):
            problems.append(f"notWhole entry without its path or reason: {x}")
    came_out = o["whole"] + o["damaged"] + o["short"] + o["skipped"]
    want = 0 if expected == 0 else (1 if came_out == 0 else 3)
    if p.returncode != want:
        problems.append(f"exit {p.returncode}, the ledger says {want} ({o})")
    for x in listed:
        path = x["path"]
        if x["outcome"] == "short" and not path.endswith(".incomplete") and os.path.exists(path):
            problems.append(f"short file under its own name: {path}")
        if x["outcome"] == "not written" and os.path.isfile(path):
            problems.append(f"file counted not written is in the destination: {path}")
    for root, _, files in os.walk(dest):
        for name in files:
            size = os.path.getsize(os.path.join(root, name))
            if size > image_size:
                problems.append(f"{os.path.join(root, name)} is larger than the image ({size} bytes)")
    return problems


def main(argv):
    args = [a for a in argv[1:] if not a.startswith("--")]
    cuts = [10, 50, 90]
    keep = "--keep" in argv
    for a in argv[1:]:
        if a.startswith("--cuts="):
            cuts = [int(c) for c in a.split("=", 1)[1].split(",")]
    if not args:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    cli = os.path.abspath(args[0])
    sources = images_of(args[1:] or [os.path.join(HERE, "..", "tests", "fixtures")])
    work = tempfile.mkdtemp(prefix="truncated-save-check.")
    failures = saves = 0
    try:
        for source in sources:
            image = unpacked(source, work)
            size = os.path.getsize(image)
            for cut in cuts:
                cut_image = os.path.join(work, f"cut{cut}_" + os.path.basename(image))
                shutil.copyfile(image, cut_image)
                with open(cut_image, "r+b") as f:
                    f.truncate(size * cut // 100 // 512 * 512)
                selections = [[]] + [["-p", str(n)] for n in range(1, partition_count(cli, cut_image) + 1)]
                for selection in selections:
                    problems = check_save(cli, cut_image, selection, os.path.join(work, "dest"), size)
                    if problems is None:
                        continue
                    saves += 1
                    for problem in problems:
                        failures += 1
                        print(f"{os.path.basename(source)} cut at {cut}% {' '.join(selection) or 'whole'}: {problem}")
                os.remove(cut_image)
            if image != source:
                os.remove(image)
    finally:
        if not keep:
            shutil.rmtree(work, ignore_errors=True)
    print(f"{saves} saves from {len(sources)} images cut at {','.join(map(str, cuts))}%: {failures} failed checks")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
