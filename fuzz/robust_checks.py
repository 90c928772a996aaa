"""The invariants every command of the robustness run must keep, whatever the damage.

A run of one command is described by a RunResult; check() gives the broken
invariants as Findings. The runner (fuzz/robust.py) fills RunResults from real
runs; fuzz/test_robust_checks.py feeds check() made-up ones that break each
invariant in turn.
"""

import json
import re
from dataclasses import dataclass, field

# The exit statuses salvage-cli documents (src/cli/exit_status.h): 0 done,
# 1 could not be done, 3 partial. 2 (usage) and 4 (Ctrl+C) are documented too,
# but the runner neither writes a wrong command line nor stops a command, so
# either one here is a fault.
EXPECTED_EXIT = {0, 1, 3}

SANITIZER_REPORT = re.compile(
    r"ERROR: (AddressSanitizer|LeakSanitizer|MemorySanitizer)|runtime error:|SUMMARY: UndefinedBehaviorSanitizer"
    r"|WARNING: AddressSanitizer failed|Hard RSS limit exceeded|allocation-size-too-big|out of memory"
)

# What a command writes of its own beside the recovered files: carving's
# report page. Only recovered files are held to the image's size.
OWN_FILES = {"report.html"}

INVARIANTS = ("hang", "sanitizer", "exit", "message", "json", "source", "outside", "size", "ledger", "counted")


@dataclass
class RunResult:
    case: str
    label: str                       # the command's short name: "save", "deep-NTFS", "log-ls", ...
    argv: list
    rc: int | None                   # None when the time limit ended it
    stdout: bytes = b""
    stderr: str = ""
    json_output: bool = False        # the command was given --json
    image_size: int = 0
    source_before: str = ""          # hashes of the source image (and log) before and after
    source_after: str = ""
    outside: list = field(default_factory=list)     # files that appeared outside the destination
    dest_files: list = field(default_factory=list)  # (relative path, size, is a symbolic link)
    seconds: float = 0.0


@dataclass(frozen=True)
class Finding:
    case: str
    label: str
    invariant: str
    detail: str

    def key(self):
        return (self.case, self.label, self.invariant)


def _json_document(stdout):
    try:
        return json.loads(stdout.decode("utf-8"))
    except (UnicodeDecodeError, ValueError):
        return None


def check_ledger(doc, rc):
    """What is wrong with a save's --json ledger, or None."""
    if not isinstance(doc, dict):
        return "no JSON document"
    outcomes = doc.get("outcomes")
    total = doc.get("filesTotal")
    if not isinstance(outcomes, dict) or not isinstance(total, int):
        return "no \"outcomes\" or \"filesTotal\""
    counted = sum(v for v in outcomes.values() if isinstance(v, int))
    if counted != total:
        return f"outcomes add up to {counted}, filesTotal is {total} ({json.dumps(outcomes, sort_keys=True)})"
    not_whole = doc.get("notWhole", [])
    partial = sum(outcomes.get(k, 0) for k in ("damaged", "short", "notWritten"))
    if isinstance(not_whole, list) and len(not_whole) != partial:
        return f"{partial} files not whole by the counts, {len(not_whole)} named in \"notWhole\""
    if rc == 0 and partial:
        return f"exit 0 with {partial} files not whole"
    return None


def check(r):
    """The invariants r breaks, as a list of Findings (empty: all kept)."""
    out = []

    def broke(invariant, detail):
        out.append(Finding(r.case, r.label, invariant, detail))

    if r.rc is None:
        broke("hang", f"still running after {r.seconds:.0f} s")
    m = SANITIZER_REPORT.search(r.stderr)
    if m:
        line = next((ln for ln in r.stderr.splitlines() if m.group(0) in ln), m.group(0))
        broke("sanitizer", line.strip()[:300])
    if r.rc is not None and r.rc not in EXPECTED_EXIT and not m:
        broke("exit", f"exit status {r.rc}" + (f" (signal {-r.rc})" if r.rc < 0 else ""))
    if r.rc == 1 and not r.stderr.strip():
        broke("message", "exit 1 without a line on standard error")
    doc = None
    if r.json_output and r.rc in (0, 3):
        doc = _json_document(r.stdout)
        if doc is None:
            broke("json", f"standard output is not one JSON document ({len(r.stdout)} bytes)")
    if r.source_before != r.source_after:
        broke("source", f"source changed: {r.source_before[:16]} -> {r.source_after[:16]}")
    if r.outside:
        broke("outside", "written outside the destination: " + ", ".join(sorted(r.outside)[:5]))
    links = [p for p, _, link in r.dest_files if link]
    if links:
        broke("outside", "symbolic links in the destination: " + ", ".join(sorted(links)[:5]))
    big = [(p, s) for p, s, _ in r.dest_files if s > r.image_size and p not in OWN_FILES]
    if big:
        p, s = max(big, key=lambda x: x[1])
        broke("size", f"{len(big)} output files larger than the {r.image_size}-byte image, e.g. {p} ({s} bytes)")
    if r.label.startswith(("cat",)) and len(r.stdout) > r.image_size:
        broke("size", f"cat gave {len(r.stdout)} bytes from a {r.image_size}-byte image")
    if r.label.startswith("save") and r.json_output and r.rc in (0, 3) and doc is not None:
        problem = check_ledger(doc, r.rc)
        if problem:
            broke("ledger", problem)
    return out


def listed_files(ls_results):
    """The files the listings of a folder walk show: rows of `ls --json` that are not folders."""
    files = 0
    for r in ls_results:
        doc = _json_document(r.stdout) if r.rc in (0, 3) else None
        rows = doc.get("rows") if isinstance(doc, dict) else None
        if isinstance(rows, list):
            files += sum(1 for row in rows if isinstance(row, dict) and row.get("Type") != "FOLDER")
    return files


def check_counted(ls_results, save):
    """Across commands of one image: every file `ls` lists (walked folder by folder) is one the save of the
    same selection counts. A file listed and not counted has fallen out of the ledger: the save says
    nothing of it, as though it were never there."""
    if save is None or save.rc not in (0, 3) or not ls_results:
        return []
    doc = _json_document(save.stdout)
    total = doc.get("filesTotal") if isinstance(doc, dict) else None
    listed = listed_files(ls_results)
    if not isinstance(total, int) or listed <= total:
        return []
    return [Finding(save.case, save.label, "counted",
                    f"ls lists {listed} files in {len(ls_results)} folders, the save counts {total}")]


def read_known(path):
    """The allow-list: {(case, label, invariant): reason} from lines "CASE LABEL INVARIANT reason...".

    Each line names a finding that is known and mended elsewhere; the run
    reports it as expected instead of failing. Blank lines and "#" comments
    are ignored.
    """
    known = {}
    try:
        with open(path, encoding="utf-8") as f:
            for n, line in enumerate(f, 1):
                line = line.split("#", 1)[0].strip()
                if not line:
                    continue
                parts = line.split(None, 3)
                if len(parts) < 4 or parts[2] not in INVARIANTS:
                    raise ValueError(f"{path}:{n}: want CASE LABEL INVARIANT REASON, got {line!r}")
                known[tuple(parts[:3])] = parts[3]
    except FileNotFoundError:
        pass
    return known


def split_known(findings, known):
    """(unexpected, expected) findings by the allow-list."""
    unexpected = [f for f in findings if f.key() not in known]
    expected = [f for f in findings if f.key() in known]
    return unexpected, expected
