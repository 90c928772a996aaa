#!/usr/bin/env python3
"""The robustness run: salvage-cli on damaged images and scanning logs.

Each case (see fuzz/mutate.py) is one damaged image, or one damaged scanning
log of an intact image, in a sandbox folder of its own. Every command of the
case runs with a time limit, and robust_checks.check() tests what it did:
the exit status, sanitizer reports, the time limit, files outside the
destination, the source's hash before and after, the save ledger, output
sizes; across the commands of a case, every file `ls` lists is one the save
counts. A finding that fuzz/robust_known.txt lists is reported as expected;
any other fails the run (exit 1). fuzz/robust.sh builds the sanitizer
salvage-cli and calls this; run it directly with --cli for another build.
"""

import argparse
import hashlib
import json
import os
import random
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from collections import Counter
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mutate  # noqa: E402
import robust_checks  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))

# The fixtures of the quick run in ./test.sh: small images, one of each file
# system, a partition table of each kind and the carving samples.
QUICK_FIXTURES = ("fat16", "exfat", "ntfs", "card_dated", "gpt", "deep_exfat_lost", "deep_ntfs_reformat",
                  "exfat_frag", "raw_split", "raw_split_archives")

# The folders the listing walk of a case reads at most: each `ls` scans the
# image again.
LS_TREE_FOLDERS = 12


class Fixtures:
    """The intact fixture images, decompressed once and kept while cases use them."""

    def __init__(self, keep=4):
        self.lock = threading.Lock()
        self.cache = {}
        self.order = []
        self.keep = keep

    def get(self, name):
        with self.lock:
            if name in self.cache:
                return self.cache[name]
        data = mutate.read_fixture(name)
        layout = mutate.Layout(data)
        entry = (data, layout, layout.file_systems(data))
        with self.lock:
            self.cache[name] = entry
            self.order.append(name)
            while len(self.order) > self.keep:
                self.cache.pop(self.order.pop(0), None)
        return entry


def sha256(path):
    h = hashlib.sha256()
    try:
        with open(path, "rb") as f:
            for chunk in iter(lambda: f.read(1 << 20), b""):
                h.update(chunk)
    except FileNotFoundError:
        return "missing"
    return h.hexdigest()


def snapshot(root, skip):
    """Every file under root outside the folders in skip, as relative paths."""
    found = set()
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames[:] = [d for d in dirnames if os.path.join(dirpath, d) not in skip]
        for f in filenames:
            found.add(os.path.relpath(os.path.join(dirpath, f), root))
    return found


def dest_listing(dest):
    out = []
    for dirpath, dirnames, filenames in os.walk(dest):
        for f in filenames + [d for d in dirnames if os.path.islink(os.path.join(dirpath, d))]:
            p = os.path.join(dirpath, f)
            link = os.path.islink(p)
            out.append((os.path.relpath(p, dest), 0 if link else os.path.getsize(p), link))
    return out


class Runner:
    def __init__(self, args):
        self.args = args
        self.cli = os.path.abspath(args.cli)
        with open(self.cli, "rb") as f:
            self.sanitized = b"__asan_init" in f.read()
        self.env = dict(os.environ)
        self.env.update({
            "ASAN_OPTIONS": "detect_leaks=1:exitcode=99:hard_rss_limit_mb=3072:allocator_may_return_null=0",
            "UBSAN_OPTIONS": "halt_on_error=1:print_stacktrace=1:exitcode=98",
            "LC_ALL": "C.UTF-8",
        })
        self.fixtures = Fixtures()
        self.logs_lock = threading.Lock()
        self.log_done = {}

    def run(self, case, label, argv, sandbox, sources, image_size, dest=None):
        """One command in the sandbox, checked."""
        before = {s: sha256(s) for s in sources}
        skip = {dest} if dest else set()
        present = snapshot(sandbox, skip)
        env = dict(self.env, TMPDIR=os.path.join(sandbox, "tmp"))
        limit = None if self.sanitized else (lambda: resource.setrlimit(resource.RLIMIT_AS, (4 << 30, 4 << 30)))
        start = time.monotonic()
        proc = subprocess.Popen([self.cli, "--quiet"] + argv, cwd=os.path.join(sandbox, "cwd"), env=env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                start_new_session=True, preexec_fn=limit)
        try:
            stdout, stderr = proc.communicate(timeout=self.args.time_limit)
            rc = proc.returncode
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            stdout, stderr = proc.communicate()
            rc = None
        seconds = time.monotonic() - start
        after = {s: sha256(s) for s in sources}
        new = snapshot(sandbox, skip) - present
        # The private temporary folder may stay; files left in it may not.
        result = robust_checks.RunResult(
            case=case, label=label, argv=argv, rc=rc, stdout=stdout, stderr=stderr.decode("utf-8", "replace"),
            json_output="--json" in argv, image_size=image_size,
            source_before=" ".join(before[s] for s in sources), source_after=" ".join(after[s] for s in sources),
            outside=sorted(new), dest_files=dest_listing(dest) if dest else [], seconds=seconds)
        if dest:
            shutil.rmtree(dest, ignore_errors=True)
        return result

    def commands(self, rng, image, layout, fss, sandbox):
        """The commands of an image case: (label, argv, dest)."""
        sel = []
        if (layout.mbr or layout.gpt) and rng.random() < 0.7:
            sel = ["-p", "1"]
        dest = os.path.join(sandbox, "dest")
        fs = rng.choice(fss) if fss else rng.choice(("FAT32", "FAT16", "exFAT", "NTFS"))
        cmds = [
            ("partitions", ["partitions", image, "--json"], None),
            ("ls", ["ls", image] + sel + ["--json"], None),
            ("basic", ["basic", image] + sel + ["--json"], None),
            ("save", ["save", image] + sel + ["--dest", dest, "--json"], dest),
            (f"deep-{fs}", ["deep", image] + sel + ["--fs", fs, "--json"], None),
            (f"save-deep-{fs}", ["save", image] + sel + ["--deep", "--fs", fs, "--dest", dest, "--json"], dest),
            ("carve", ["carve", image] + sel + ["--mode", rng.choice(("raw", "photo", "signature", "video")),
                                                "--dest", dest, "--json"], dest),
            ("partitions-advanced", ["partitions", image, "--mode", "advanced", "--json"], None),
        ]
        if self.args.commands < len(cmds):
            cmds = rng.sample(cmds, self.args.commands)
        return cmds, sel

    def ls_tree(self, case, image, sel, sandbox, sources, size):
        """`ls --json` of Root and the folders below it, breadth first (at most LS_TREE_FOLDERS of them).

        A folder whose name its parent lists twice is left out: `ls` reaches only one of the two.
        """
        results = []
        queue, seen = ["Root"], set()
        while queue and len(results) < LS_TREE_FOLDERS:
            folder = queue.pop(0)
            if folder in seen:
                continue
            seen.add(folder)
            r = self.run(case, "ls-tree", ["ls", image] + sel + [folder, "--json"], sandbox, sources, size)
            results.append(r)
            doc = robust_checks._json_document(r.stdout) if r.rc in (0, 3) else None
            rows = doc.get("rows") if isinstance(doc, dict) else None
            if not isinstance(rows, list):
                continue
            names = Counter(row.get("Name") for row in rows if isinstance(row, dict))
            for row in rows:
                if isinstance(row, dict) and row.get("Type") == "FOLDER" and names[row.get("Name")] == 1:
                    name = row.get("Name")
                    if isinstance(name, str) and name and "/" not in name:
                        queue.append(folder + "/" + name)
        return results

    def intact_log(self, fixture, data):
        """The intact fixture image and a Basic Search log of it, made once: (image, log or None).

        The log names the image it was made from, so the log cases share that
        one image rather than each a copy of their own.
        """
        folder = os.path.join(self.args.work, "logs")
        image = os.path.join(folder, fixture + ".img")
        log = os.path.join(folder, fixture + ".kvl")
        with self.logs_lock:
            if fixture not in self.log_done:
                os.makedirs(folder, exist_ok=True)
                with open(image, "wb") as f:
                    f.write(data)
                r = subprocess.run([self.cli, "--quiet", "basic", image, "--log", log], env=self.env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600)
                self.log_done[fixture] = log if r.returncode in (0, 3) and os.path.exists(log) else None
            return image, self.log_done[fixture]

    def case(self, name):
        fixture, kind, _ = name.rsplit("-", 2)
        data, layout, fss = self.fixtures.get(fixture)
        sandbox = tempfile.mkdtemp(prefix="case-", dir=self.args.work)
        for d in ("src", "cwd", "tmp"):
            os.makedirs(os.path.join(sandbox, d))
        image = os.path.join(sandbox, "src", fixture + ".img")
        results = []
        notes = []
        try:
            rng = random.Random(f"{self.args.seed}:{name}:commands")
            if kind == "log":
                image, intact = self.intact_log(fixture, data)
                if intact is None:
                    return name, notes, results
                with open(intact, "rb") as f:
                    damaged, notes = mutate.make_log(self.args.seed, name, f.read())
                log = os.path.join(sandbox, "src", "damaged.kvl")
                with open(log, "wb") as f:
                    f.write(damaged)
                dest = os.path.join(sandbox, "dest")
                cmds = [("log-info", ["log", "info", log, "--json"], None),
                        ("log-ls", ["--image", image, "ls", "--log", log, "--json"], None),
                        ("log-save", ["--image", image, "save", "--log", log, "--dest", dest, "--json"], dest)]
                sources = [image, log]
            else:
                damaged, notes = mutate.make_image(self.args.seed, name, data)
                with open(image, "wb") as f:
                    f.write(damaged)
                del damaged
                cmds, sel = self.commands(rng, image, layout, fss, sandbox)
                sources = [image]
            size = os.path.getsize(image)
            for label, argv, dest in cmds:
                results.append(self.run(name, label, argv, sandbox, sources, size, dest))
            save = next((r for r in results if r.label == "save"), None)
            if kind != "log" and save is not None:
                results.extend(self.ls_tree(name, image, sel, sandbox, sources, size))
        finally:
            shutil.rmtree(sandbox, ignore_errors=True)
        return name, notes, results


def case_names(args):
    fixtures = args.fixtures.split(",") if args.fixtures else (
        list(QUICK_FIXTURES) if args.quick else mutate.fixture_names())
    per = max(1, -(-args.count // len(fixtures)))
    logs = max(0, round(per * args.log_share))
    names = mutate.plan(args.seed, fixtures, per - logs, logs)
    # Round-robin over the fixtures, so that any prefix of the plan covers them all.
    by_fixture = {}
    for n in names:
        by_fixture.setdefault(n.rsplit("-", 2)[0], []).append(n)
    # Each fixture's cases in an order of their own, so that a short run
    # meets every kind, log cases included.
    rows = [random.Random(f"{args.seed}:{fixture}:order").sample(row, len(row)) for fixture, row in by_fixture.items()]
    mixed = [row[i] for i in range(max(map(len, rows))) for row in rows if i < len(row)]
    return mixed[: args.count]


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--cli", required=True, help="the salvage-cli to run")
    ap.add_argument("--count", type=int, default=60, help="number of cases (default 60)")
    ap.add_argument("--quick", action="store_true", help="only the small fixtures (the ./test.sh run)")
    ap.add_argument("--fixtures", default="", help="comma-separated fixture names")
    ap.add_argument("--seed", default="1")
    ap.add_argument("--commands", type=int, default=8, help="commands per image case (a sample of the 8)")
    ap.add_argument("--log-share", type=float, default=0.15, help="share of the cases that damage a scanning log")
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--time-limit", type=float, default=60, help="seconds per command")
    ap.add_argument("--minutes", type=float, default=0, help="stop starting cases after this long")
    ap.add_argument("--known", default=os.path.join(HERE, "robust_known.txt"))
    ap.add_argument("--work", default="", help="the sandbox folder (default: a new one under the temp folder)")
    ap.add_argument("--report", default="", help="write every finding as a JSON line here")
    args = ap.parse_args()

    own_work = not args.work
    args.work = args.work or tempfile.mkdtemp(prefix="salvage-robust-")
    os.makedirs(args.work, exist_ok=True)
    names = case_names(args)
    known = robust_checks.read_known(args.known)
    runner = Runner(args)
    deadline = time.monotonic() + args.minutes * 60 if args.minutes else None
    started = time.monotonic()

    def one(name):
        if deadline and time.monotonic() > deadline:
            return name, None, []
        try:
            return runner.case(name)
        except Exception as e:  # a fault of the run itself, not of the program: say so and go on
            print(f"runner error in case {name}: {e!r}", file=sys.stderr, flush=True)
            return name, [f"runner error: {e!r}"], []

    findings = []
    labels = Counter()
    statuses = Counter()
    slowest = []
    done = 0
    report = open(args.report, "w", encoding="utf-8") if args.report else None
    try:
        with ThreadPoolExecutor(max_workers=args.jobs) as pool:
            for name, notes, results in pool.map(one, names):
                if notes is None:
                    continue
                done += 1
                save = next((r for r in results if r.label == "save"), None)
                case_findings = robust_checks.check_counted([r for r in results if r.label == "ls-tree"], save)
                for r in results:
                    labels[r.label.split("-")[0] if r.label.startswith("deep") else r.label] += 1
                    statuses["timeout" if r.rc is None else r.rc] += 1
                    slowest.append((r.seconds, name, r.label))
                    own = robust_checks.check(r) + (case_findings if r is save else [])
                    for f in own:
                        findings.append(f)
                        line = {"case": f.case, "label": f.label, "invariant": f.invariant, "detail": f.detail,
                                "notes": notes, "argv": r.argv, "known": f.key() in known}
                        if report:
                            report.write(json.dumps(line) + "\n")
                            report.flush()
                        tag = "expected" if f.key() in known else "FINDING"
                        print(f"{tag} {f.case} {f.label} {f.invariant}: {f.detail}  [{'; '.join(notes)}]",
                              file=sys.stderr if tag == "FINDING" else sys.stdout, flush=True)
    finally:
        if report:
            report.close()
        if own_work:
            shutil.rmtree(args.work, ignore_errors=True)

    unexpected, expected = robust_checks.split_known(findings, known)
    ran = {n for n in names[:done]}
    stale = sorted(k for k in known if k[0] in ran and k not in {f.key() for f in findings})
    commands = sum(labels.values())
    elapsed = time.monotonic() - started
    print(f"robustness run: {done} cases, {commands} commands in {elapsed:.0f} s "
          f"({'sanitizer build' if runner.sanitized else 'plain build'}, {args.jobs} jobs, seed {args.seed})")
    print("  commands: " + ", ".join(f"{k} {v}" for k, v in sorted(labels.items())))
    print("  exit statuses: " + ", ".join(f"{k}: {v}" for k, v in sorted(statuses.items(), key=str)))
    slowest.sort(reverse=True)
    print("  slowest: " + ", ".join(f"{n} {lab} {s:.1f} s" for s, n, lab in slowest[:3]))
    by_inv = Counter(f.invariant for f in unexpected)
    print(f"  findings: {len(unexpected)}" + (" (" + ", ".join(f"{k} {v}" for k, v in by_inv.items()) + ")"
                                             if unexpected else "")
          + f"; expected (fuzz/robust_known.txt): {len(expected)}")
    for k in stale:
        print(f"  known finding no longer seen: {' '.join(k)} (remove it from the allow-list)")
    return 1 if unexpected else 0


if __name__ == "__main__":
    sys.exit(main())
