#!/usr/bin/env python3
"""Checks that generate_pairs' ground truth agrees with the images and with
ostrak's own listings, and that the scorer scores a perfect port at 100%.

  bench/port/self_test.py [--ostrak build/ostrak] [--v8asm build/v8asm] [--size small|big|both] [--seed N]

Generates the pair(s) in a scratch folder. Each check is a test case; the
run ends with unittest's summary.
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, HERE)
import port_common as pc  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(HERE))
OPTIONS = argparse.Namespace(ostrak=None, v8asm=None, size="small", seed=3)


def run(*command):
    return subprocess.run([sys.executable] + list(command), check=True, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE).stdout.decode()


def bytes_of(image, positions):
    """The masked bytes of the instructions at these positions."""
    out = []
    for p in positions:
        length = pc.instruction_length(image[p])
        out += list(pc.masked(image[p:p + length]))
    return out


class pair:
    def __init__(self, folder, size, seed):
        self.folder = folder
        run(os.path.join(HERE, "generate_pairs"), "--ostrak", OPTIONS.ostrak, "--out", folder,
            "--size", size, "--seed", str(seed), *(["--v8asm", OPTIONS.v8asm] if OPTIONS.v8asm else []))
        with open(os.path.join(folder, "truth.json")) as f:
            self.truth = json.load(f)
        self.v1 = os.path.join(folder, "v1")
        self.v2 = os.path.join(folder, "v2")
        with open(os.path.join(self.v1, "FIRMWARE.BIN"), "rb") as f:
            self.image1 = f.read()
        with open(os.path.join(self.v2, "FIRMWARE.BIN"), "rb") as f:
            self.image2 = f.read()
        self.listing1 = pc.parse_listing(pc.listing_with(
            OPTIONS.ostrak, os.path.join(self.v1, "FIRMWARE.BIN"), "\n".join(self.truth["entries_v1"]) + "\n"))
        self.listing2 = pc.parse_listing(pc.listing_with(
            OPTIONS.ostrak, os.path.join(self.v2, "FIRMWARE.BIN"), "\n".join(self.truth["entries_v2"]) + "\n"))
        self.blocks1 = {b.position: b for b in self.listing1}
        self.blocks2 = {b.position: b for b in self.listing2}


class truth_checks:
    """The checks, run on one pair (the subclasses choose which)."""
    size = None
    p = None

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory(prefix="port_self_test_")
        cls.p = pair(os.path.join(cls.scratch.name, cls.size), cls.size, OPTIONS.seed)

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def functions(self, *kinds):
        return [f for f in self.p.truth["functions"] if not kinds or f["kind"] in kinds]

    def test_every_v1_block_is_in_the_truth_once(self):
        listed = sorted(self.p.blocks1)
        known = sorted([f["v1"]["block"] for f in self.functions()] + [d["v1"] for d in self.p.truth["data_blocks"]])
        self.assertEqual(listed, known)

    def test_v1_code_is_what_the_listing_lists(self):
        for f in self.functions():
            b = self.p.blocks1[f["v1"]["block"]]
            self.assertEqual([i.position for i in b.instructions], f["v1"]["code"], f["id"])
            self.assertTrue(f["v1"]["code"], f["id"])

    def test_data_blocks_hold_no_code(self):
        for d in self.p.truth["data_blocks"]:
            self.assertEqual(self.p.blocks1[d["v1"]].instructions, [], d)
            self.assertEqual(self.p.blocks2[d["v2"]].instructions, [], d)

    def test_v2_copies_are_listed_blocks_holding_their_code(self):
        for f in self.functions():
            if f["kind"] == "deleted":
                self.assertEqual(f["v2"], [], f["id"])
                continue
            self.assertTrue(f["v2"], f["id"])
            for c in f["v2"]:
                b = self.p.blocks2.get(c["block"])
                self.assertIsNotNone(b, "%s: no block at %05X" % (f["id"], c["block"]))
                listed = [i.position for i in b.instructions]
                kept = [p for p in c["code"] if p is not None]
                self.assertTrue(kept, f["id"])
                self.assertTrue(set(kept) <= set(listed), f["id"])
                self.assertEqual(kept, sorted(kept), f["id"])

    def test_unchanged_functions_are_found_where_the_truth_says(self):
        for f in self.functions("unchanged-unique", "unchanged-duplicate-code", "moved-bank"):
            old = bytes_of(self.p.image1, f["v1"]["code"])
            for c in f["v2"]:
                self.assertNotIn(None, c["code"], f["id"])
                self.assertEqual(bytes_of(self.p.image2, c["code"]), old, f["id"])
                self.assertEqual([i.position for i in self.p.blocks2[c["block"]].instructions], c["code"], f["id"])

    def test_unique_code_is_unique_and_duplicate_code_is_not(self):
        def counts(listing, image):
            table = {}
            for b in listing:
                if b.instructions:
                    key = tuple(bytes_of(image, [i.position for i in b.instructions]))
                    table[key] = table.get(key, 0) + 1
            return table

        in_v1 = counts(self.p.listing1, self.p.image1)
        in_v2 = counts(self.p.listing2, self.p.image2)
        for f in self.functions("unchanged-unique", "unchanged-duplicate-code"):
            key = tuple(bytes_of(self.p.image1, f["v1"]["code"]))
            more = in_v1.get(key, 0) > 1 or in_v2.get(key, 0) > 1
            self.assertEqual(more, f["kind"] == "unchanged-duplicate-code", f["id"])
            self.assertGreaterEqual(in_v2.get(key, 0), len(f["v2"]), f["id"])

    def test_edited_functions_differ_and_keep_their_opcodes(self):
        edited = self.functions("edited")
        self.assertTrue(edited)
        for f in edited:
            c = f["v2"][0]
            new = bytes_of(self.p.image2, [i.position for i in self.p.blocks2[c["block"]].instructions])
            self.assertNotEqual(new, bytes_of(self.p.image1, f["v1"]["code"]), f["id"])
            self.assertTrue(f["edits"], f["id"])
            for old, now in zip(f["v1"]["code"], c["code"]):
                if now is not None:
                    self.assertEqual(self.p.image1[old], self.p.image2[now], f["id"])

    def test_moved_functions_changed_bank(self):
        moved = self.functions("moved-bank")
        self.assertTrue(moved)
        for f in moved:
            self.assertNotEqual(f["area_v1"], f["area_v2"], f["id"])
            self.assertNotEqual(pc.window_address(f["v1"]["block"])[0], pc.window_address(f["v2"][0]["block"])[0])

    def test_every_kind_and_change_occurs(self):
        kinds = {f["kind"] for f in self.functions()}
        self.assertEqual(kinds, {"unchanged-unique", "unchanged-duplicate-code", "edited", "moved-bank", "deleted"})
        tags = set().union(*[set(f["tags"]) for f in self.functions()])
        for tag in ("shifted", "reordered", "duplicated", "helper", "table-grown", "root", "moved"):
            self.assertIn(tag, tags)
        self.assertTrue(self.p.truth["new_functions"])
        self.assertTrue(any(len(f["v2"]) > 1 for f in self.functions()))

    def test_helpers_share_their_code(self):
        helpers = [f for f in self.functions() if "helper" in f["tags"] and f["kind"] != "deleted"]
        self.assertTrue(helpers)
        for f in helpers:
            self.assertEqual(f["kind"], "unchanged-duplicate-code", f["id"])

    def test_other_v2_blocks_are_new_functions_or_area_ends(self):
        known = {c["block"] for f in self.functions() for c in f["v2"]}
        known |= {n["block"] for n in self.p.truth["new_functions"]}
        known |= {d["v2"] for d in self.p.truth["data_blocks"]}
        self.assertEqual(sorted(self.p.blocks2), sorted(known))

    def test_entry_lines_move_with_their_functions(self):
        e1, e2 = self.p.truth["entries_v1"], self.p.truth["entries_v2"]
        self.assertEqual(len(e1), len(e2))
        start_of = {}
        for f in self.functions():
            if f["v2"]:
                start_of[f["v1"]["code"][0]] = f["v2"][0]["code"][0]
        moved = 0
        for old, new in zip(e1, e2):
            a1, b1 = [int(x.split("=")[1], 0) for x in old.split(", ")]
            a2, b2 = [int(x.split("=")[1], 0) for x in new.split(", ")]
            p1, p2 = pc.position_of(b1, a1), pc.position_of(b2, a2)
            self.assertEqual(start_of[p1], p2, old)
            moved += p1 != p2
        self.assertGreater(moved, 0)

    def test_v1_annotation_prints_every_block(self):
        listing = pc.parse_listing(pc.run_ostrak(OPTIONS.ostrak, self.p.v1))
        self.assertEqual(len(listing), len(self.p.listing1))
        for number, b in enumerate(listing, 1):
            self.assertEqual(b.name(), "f_%04d" % number)
            for i in b.instructions:
                self.assertEqual(i.comment, "c_f%04d_%d" % (number, i.index))

    def test_oracle_port_scores_full_marks(self):
        out = os.path.join(self.p.folder, "oracle")
        os.makedirs(out, exist_ok=True)
        os.symlink(os.path.join(self.p.v2, "FIRMWARE.BIN"), os.path.join(out, "FIRMWARE.BIN"))
        run(os.path.join(HERE, "baselines"), "oracle", self.p.v1, self.p.v2, "-o",
            os.path.join(out, "FIRMWARE.COMMENTS"), "--ostrak", OPTIONS.ostrak,
            "--truth", os.path.join(self.p.folder, "truth.json"))
        run(os.path.join(HERE, "score"), self.p.v1, out, os.path.join(self.p.folder, "truth.json"),
            "--ostrak", OPTIONS.ostrak, "--json", os.path.join(out, "score.json"))
        with open(os.path.join(out, "score.json")) as f:
            result = json.load(f)
        for group in ("unchanged-unique", "unchanged-duplicate-code", "edited", "moved-bank", "all"):
            r = result["rows"][group]
            for key in ("share_blocks_right", "share_comments_right", "share_descriptions_right"):
                self.assertEqual(r[key], 1.0, (group, key))
            for key in ("share_blocks_wrong", "share_comments_wrong", "share_descriptions_wrong"):
                self.assertIn(r[key], (0.0, None), (group, key))
        self.assertEqual(result["rows"]["deleted"]["landed"], 0)
        self.assertEqual(result["entries"]["right"], result["entries"]["true"])
        self.assertEqual(result["entries"]["other"], 0)

    def test_generation_is_deterministic(self):
        if self.size != "small":
            self.skipTest("checked on the small pair")
        again = os.path.join(self.scratch.name, "again")
        run(os.path.join(HERE, "generate_pairs"), "--ostrak", OPTIONS.ostrak, "--out", again,
            "--size", self.size, "--seed", str(OPTIONS.seed))
        for name in ("v1/FIRMWARE.BIN", "v1/FIRMWARE.COMMENTS", "v2/FIRMWARE.BIN", "truth.json",
                     "v1/firmware.asm", "v2/firmware.asm"):
            with open(os.path.join(self.p.folder, name), "rb") as a, open(os.path.join(again, name), "rb") as b:
                self.assertEqual(a.read(), b.read(), name)


class small_pair(truth_checks, unittest.TestCase):
    size = "small"


class big_pair(truth_checks, unittest.TestCase):
    size = "big"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--ostrak", default=os.environ.get("OSTRAK", os.path.join(ROOT, "build", "ostrak")))
    parser.add_argument("--v8asm", default=None, help="also check the sources assemble to the images")
    parser.add_argument("--size", choices=["small", "big", "both"], default="small")
    parser.add_argument("--seed", type=int, default=3)
    args = parser.parse_args()
    OPTIONS.ostrak, OPTIONS.v8asm, OPTIONS.size, OPTIONS.seed = args.ostrak, args.v8asm, args.size, args.seed
    if not os.path.isfile(OPTIONS.ostrak):
        parser.error("no ostrak at %s" % OPTIONS.ostrak)
    loader = unittest.TestLoader()
    suite = unittest.TestSuite()
    for cls, size in ((small_pair, "small"), (big_pair, "big")):
        if args.size in (size, "both"):
            suite.addTests(loader.loadTestsFromTestCase(cls))
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
