#!/usr/bin/env python3
"""The robustness run's invariant checker, fed made-up runs that break each invariant."""

import json
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from robust_checks import RunResult, check, check_counted, check_ledger, read_known, split_known  # noqa: E402


def ledger(total, rc=3, not_whole=None, **outcomes):
    counts = {"whole": 0, "damaged": 0, "short": 0, "skipped": 0, "notWritten": 0, "duplicate": 0}
    counts.update(outcomes)
    partial = counts["damaged"] + counts["short"] + counts["notWritten"]
    doc = {"filesTotal": total, "outcomes": counts,
           "notWhole": not_whole if not_whole is not None else [{"path": f"f{i}"} for i in range(partial)]}
    return json.dumps(doc).encode()


def good(**changes):
    """A save that keeps every invariant; changes break one."""
    r = RunResult(case="fat16-fat-0001", label="save", argv=["save", "x.img", "--dest", "d", "--json"], rc=3,
                  stdout=ledger(3, whole=2, short=1), stderr="", json_output=True, image_size=1000,
                  source_before="aa", source_after="aa", dest_files=[("Root/a.txt", 1000, False)])
    for k, v in changes.items():
        setattr(r, k, v)
    return r


class InvariantChecks(unittest.TestCase):
    def test_a_clean_run_has_no_finding(self):
        self.assertEqual(check(good()), [])
        self.assertEqual(check(good(rc=1, stdout=b"", stderr="cannot open disk image x.img: Is a directory\n")), [])
        self.assertEqual(check(good(rc=0, stdout=ledger(2, rc=0, whole=1, skipped=1))), [])

    def test_each_broken_invariant_is_found(self):
        cases = [
            ("hang", dict(rc=None, seconds=60)),
            ("sanitizer", dict(stderr="==1==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x6\n")),
            ("sanitizer", dict(stderr="src/fs/fat/fat_table.cpp:41:12: runtime error: shift exponent 40\n")),
            ("sanitizer", dict(stderr="==1==ERROR: LeakSanitizer: detected memory leaks\n")),
            ("exit", dict(rc=-11)),
            ("exit", dict(rc=2, stderr="--dest is required\n")),
            ("exit", dict(rc=4)),
            ("exit", dict(rc=134)),
            ("message", dict(rc=1, stdout=b"")),
            ("json", dict(stdout=b"Saved into d: 3 of 3 files")),
            ("json", dict(stdout=b'{"a": 1}{"b": 2}')),
            ("source", dict(source_after="ab")),
            ("outside", dict(outside=["cwd/Root/a.txt"])),
            ("outside", dict(dest_files=[("Root/link", 0, True)])),
            ("size", dict(dest_files=[("Root/a.txt", 1001, False)])),
            ("ledger", dict(stdout=ledger(4, whole=2, short=1))),
            ("ledger", dict(rc=0, stdout=ledger(3, whole=2, short=1))),
            ("ledger", dict(stdout=ledger(3, whole=2, short=1, not_whole=[]))),
            ("ledger", dict(stdout=b'{"filesTotal": 3}')),
        ]
        for invariant, changes in cases:
            with self.subTest(invariant=invariant, changes=changes):
                found = check(good(**changes))
                self.assertEqual([f.invariant for f in found], [invariant], found)
                self.assertTrue(found[0].detail)

    def test_a_sanitizer_exit_status_is_one_finding(self):
        found = check(good(rc=99, stderr="==7==ERROR: AddressSanitizer: SEGV on unknown address\n"))
        self.assertEqual([f.invariant for f in found], ["sanitizer"])

    def test_the_carving_report_is_not_a_recovered_file(self):
        run = good(label="carve", rc=0, stdout=b'{"files": []}', image_size=512, dest_files=[("report.html", 1007, False)])
        self.assertEqual(check(run), [])
        run.dest_files = [("General/jpg/f1.jpg", 1007, False)]
        self.assertEqual([f.invariant for f in check(run)], ["size"])

    def test_cat_output_larger_than_the_image(self):
        found = check(good(label="cat", json_output=False, rc=0, stdout=b"x" * 1001, dest_files=[]))
        self.assertEqual([f.invariant for f in found], ["size"])

    def test_the_ledger_is_checked_only_on_saves(self):
        self.assertEqual(check(good(label="ls", stdout=b'{"rows": []}')), [])
        self.assertIsNone(check_ledger(json.loads(ledger(5, whole=5, rc=0)), 0))


def listing(*rows):
    """An `ls --json` run of one folder: (name, is a folder) rows."""
    doc = {"folder": "Root", "rows": [{"Name": n, "Type": "FOLDER" if folder else "Text file"} for n, folder in rows]}
    return good(label="ls-tree", json_output=True, rc=0, stdout=json.dumps(doc).encode(), dest_files=[])


class ListedAgainstCounted(unittest.TestCase):
    # The root and one folder below it: three files listed, one folder.
    tree = [listing(("DCIM", True), ("a.txt", False)), listing(("b.jpg", False), ("c.jpg", False))]

    def test_every_listed_file_counted_is_no_finding(self):
        self.assertEqual(check_counted(self.tree, good(stdout=ledger(3, whole=2, short=1))), [])
        # More counted than listed: files the listing could not reach (a folder named twice).
        self.assertEqual(check_counted(self.tree, good(stdout=ledger(5, whole=4, short=1))), [])
        # No save, a save that could not start, a listing that failed: nothing to compare.
        self.assertEqual(check_counted(self.tree, None), [])
        self.assertEqual(check_counted(self.tree, good(rc=1, stdout=b"")), [])
        self.assertEqual(check_counted([good(label="ls-tree", rc=1, stdout=b"")], good()), [])

    def test_a_listed_file_the_save_left_out_is_found(self):
        # The save of a build whose root listing drops a file from its count:
        # "2 of 2 files", exit 0, while ls shows three.
        found = check_counted(self.tree, good(rc=0, stdout=ledger(2, rc=0, whole=2)))
        self.assertEqual([(f.label, f.invariant) for f in found], [("save", "counted")])
        self.assertIn("ls lists 3 files", found[0].detail)


class AllowList(unittest.TestCase):
    def test_known_findings_are_expected_and_others_not(self):
        with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
            f.write("# known\n\nfat16-fat-0001 save ledger exit 0 on a partial save (mended by the ledger work)\n")
        try:
            known = read_known(f.name)
        finally:
            os.unlink(f.name)
        self.assertEqual(list(known), [("fat16-fat-0001", "save", "ledger")])
        ledger_fault = check(good(rc=0))
        hang = check(good(rc=None))
        unexpected, expected = split_known(ledger_fault + hang, known)
        self.assertEqual([f.invariant for f in expected], ["ledger"])
        self.assertEqual([f.invariant for f in unexpected], ["hang"])

    def test_a_malformed_line_is_refused(self):
        with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
            f.write("fat16-fat-0001 save leger typo\n")
        try:
            with self.assertRaises(ValueError):
                read_known(f.name)
        finally:
            os.unlink(f.name)


if __name__ == "__main__":
    unittest.main()
