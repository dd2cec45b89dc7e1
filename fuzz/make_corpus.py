#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.

Usage: fuzz/make_corpus.py PATH_TO_OSTRAK

The built program is run once on the sample image so that the stored blocks
of the sample annotation file carry the signatures the listing really
prints; otherwise no stored block, line comment or description would ever be
found in a whole run.
"""
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
IMAGE_SIZE = 0x20000


def code_image():
    """A small image with some of every kind of instruction at position 0,
    a routine at 0x100, banked code at 0xB000 (bank 3, address 0x2000) and
    a two-byte gap between code."""
    image = bytearray(b"\xff" * 0x200)
    main = [
        0xE0, 0x34, 0xE1, 0x12, 0xE2, 0xCD, 0xE3, 0xAB,  # LDI R0..R3
        0xC8, 0x00, 0x01, 0xC9, 0x01, 0x01,              # STA R0,$0100; STA R1,$0101
        0xCA, 0x02, 0x01, 0xCB, 0x03, 0x01,              # STA R2,$0102; STA R3,$0103
        0xE1, 0x01, 0xE0, 0x55, 0xD0,                    # LDI R1; LDI R0; STX R0
        0xD8, 0x10, 0xF0, 0xF8, 0x04,                    # STO R0,$10; LDX R0; LDO R0,$04
        0x51, 0x50, 0x09, 0x49, 0x19, 0x21, 0x29, 0x28,  # ADD ADD ADC SBC OR AND XOR CLR
        0x02, 0x42, 0x33, 0x3B, 0x12, 0x73,              # INC DEC ROL ROR TX0 T0X
        0x84, 0x8C, 0x67, 0x5B, 0x6C, 0x7D, 0xA1, 0xB2,  # PSH POP BTT STP CLP CMP USR USR2
        0xC1, 0xE8, 0x00, 0x40, 0xBD, 0xBE, 0xB8, 0xBB,  # UPP LDA ERRbd ERRbe RSP BRK
        0xBF, 0x00, 0x01,                                # JSR $0100
        0xBF, 0x00, 0x20,                                # JSR $2000 (banked)
        0x98, 0x03,                                      # BRZ +3
        0xAA,                                            # INT 2
        0xE5, 0x07, 0x75,                                # LDI R5 (alternate set); T0X R5
        0xBC, 0x80, 0x00,                                # JMP $0080
    ]
    image[0:len(main)] = bytes(main)
    image[0x80:0x88] = bytes([0xB9, 0x34, 0x12, 0xE0, 0x01, 0xBA, 0x00, 0x00])  # RTS, gap, LDI, RTI
    image[0x100:0x106] = bytes([0x28, 0x70, 0x90, 0xFC, 0xB9, 0x00])            # CLR T0X BNZ RTS
    # Bank 3, address 0x2000 sits at position 0xB000; the whole-run input
    # only places the start of the image, so an annotation memcpy puts it
    # there.
    image[0x180:0x186] = bytes([0xE0, 0x42, 0xBF, 0x00, 0x01, 0xB9])
    return bytes(image)


def many_calls_image():
    """300 JSRs in a row: more targets than the explore stack holds."""
    image = bytearray()
    for i in range(300):
        target = 0x0400 + 2 * i
        image += bytes([0xBF, target & 0xFF, target >> 8])
    image += b"\xb9" * (0x0400 + 600 - len(image))
    return bytes(image)


def many_entries():
    return "".join("entry=0x%X, bank=%d\n" % (0x100 + 3 * i, i % 11) for i in range(300))


def window_ends():
    """Code copied to the last bytes of every bank window and of the image."""
    lines = []
    for bank in range(10):
        position = 0x3FF0 + bank * 0x3000
        lines.append("memcpy(0x%X, 0x0, 16)" % position)
        lines.append("entry=0x3FF0, bank=%d" % bank)
        lines.append("entry=0x3FFE, bank=%d" % bank)
    # The stack hands out the last entry first: the run in BANK_UNKNOWN
    # explores 0x0FFE before the BANK_SAME run from 0x0FF0 reaches it.
    lines += ["memcpy(0x1FFF0, 0x0, 16)", "entry=0x1FF0, bank=10", "entry=0x1FFF, bank=10",
              "poke(0x0FFF, 0xBF)", "entry=0x0FF0, bank=255", "entry=0x0FFE, bank=none",
              "entry=0x0FFE, bank=unknown"]
    return "\n".join(lines) + "\n"


def whole_run_input(annotations, image, twice=False):
    flags = (1 if annotations is not None else 0) | (2 if twice else 0)
    text = annotations.encode("latin-1") if annotations is not None else b""
    return bytes([flags, len(text) & 0xFF, len(text) >> 8]) + text + image


PREAMBLE = """entry=0x0000, bank=0
entry=0x2000, bank=3
entry=0x0200, bank=none
entry=0xF000, bank=unknown
entry=0x2000, bank=none
entry=0x1FFF, bank=10
memcpy(0xB000, 0x180, 6)
poke(0x1FFFE, 0xB9)
poke(0x30000, 1)
memcpy(0x10, 0x11, -1)
var 0x32000 16 table
var 0x0100 4 counter
var 0x80 0x10 flags
var 0xFFF0 0x100 top
free text: ignored
"""


def stored_blocks(listing):
    """Blocks for the functions the listing shows, with descriptions and
    line comments, in the annotation file's format."""
    headers = re.findall(r"^\*\*\{-+ [0-9A-F]{8}\.[0-9A-F]{5} ----$", listing, re.M)
    blocks = []
    for k, header in enumerate(headers[:4]):
        blocks.append(header)
        blocks.append("** Function: sample %d" % k)
        blocks.append("** ;description of sample %d" % k)
        blocks.append("**}" + "-" * 65)
        blocks += ["1 first", "3 third", "3 again", "2 late", "5", " 7 seven", "8\tword text", "010 ten"]
    return "\n".join(blocks) + "\n"


def annotation_samples():
    header = "**{" + "-" * 45 + " %08X.%05X ----"
    closing = "**}" + "-" * 65
    return {
        "directives.txt": PREAMBLE,
        "blocks.txt": "\n".join([
            "var 0x0123 2 pair", "**{ ends the definitions, not the directives", "poke(0x10, 0x55)",
            header % (0x1234ABCD, 0x123), "** Function:", "** ;init the timer", closing,
            "1 first", "3 third", "3 again", "2 late", "5", header % (0, 0x2345),
            "** Function:", closing, "** ;after the closing line", header % (0xFFFFFFFF, 0x1FFFF),
            "**{; description in the header", "12 no closing line",
        ]) + "\n",
        "crlf.txt": "entry=0x100, bank=3\r\nvar 0x100 1 crlf\r\n" + header % (1, 0x100) + "\r\n** ;cr\r\n" +
                    closing + "\r\n1 one\r\n",
        "long_line.txt": "var 0x100 1 " + "n" * 500 + "\n" + header % (2, 0x200) + "\n** ;" + "d" * 450 +
                         "\n" + closing + "\n1 " + "c" * 420 + "\n",
        "numbers.txt": "entry=0x12345, bank=0\nentry=0x100, bank=0x3\nentry=0x100,bank=nonesuch\n"
                       "entry=-1, bank=-2\npoke(-1, 0)\nmemcpy(0x100, 0x1FFFF, 2)\nmemcpy(0x0, 0x1, 0x1FFFF)\n"
                       "var 0xFF032000 0xFFFFFFFF wrap\nvar 0x10 0 empty\nvar 99999999999 7 big\n",
    }


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    program = os.path.abspath(sys.argv[1])
    image = code_image()
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "FIRMWARE.BIN"), "wb") as f:
            f.write(image)
        with open(os.path.join(work, "FIRMWARE.COMMENTS"), "w") as f:
            f.write(PREAMBLE)
        listing = subprocess.run([program], cwd=work, capture_output=True, check=True).stdout.decode("latin-1")
    full_annotations = PREAMBLE + stored_blocks(listing)

    whole = os.path.join(HERE, "corpus", "fuzz_whole_run")
    notes = os.path.join(HERE, "corpus", "fuzz_annotations")
    os.makedirs(whole, exist_ok=True)
    os.makedirs(notes, exist_ok=True)
    samples = {
        "no_annotations": whole_run_input(None, image),
        "annotated": whole_run_input(full_annotations, image),
        "annotated_twice": whole_run_input(full_annotations, image, twice=True),
        "empty_image": whole_run_input("entry=0x0, bank=0\n", b""),
        "random_image": whole_run_input(None, bytes((i * 2654435761 >> 13) & 0xFF for i in range(4096))),
        "many_calls": whole_run_input(None, many_calls_image()),
        "many_entries": whole_run_input(many_entries(), image),
        "window_ends": whole_run_input(window_ends(), image),
    }
    for name, text in annotation_samples().items():
        samples["notes_" + name.split(".")[0]] = whole_run_input(text, image)
    for name, data in samples.items():
        with open(os.path.join(whole, name), "wb") as f:
            f.write(data)
    # ostrak-check reads the same inputs; add the slips it explains.
    check = os.path.join(HERE, "corpus", "fuzz_check")
    os.makedirs(check, exist_ok=True)
    slips = (full_annotations.replace("entry=", "entyr=", 1).replace("**{-", "**{", 1)
             .replace("** ;", "**;", 1) + "entry=0x100, bank=0x1\nvar $1E001, 1, x\n")
    check_samples = dict(samples)
    check_samples["slips"] = whole_run_input(slips, image)
    check_samples["stale"] = whole_run_input(re.sub(r"[0-9A-F]{8}\.", "00000001.", full_annotations), image)
    for name, data in check_samples.items():
        with open(os.path.join(check, name), "wb") as f:
            f.write(data)
    notes_samples = dict(annotation_samples())
    notes_samples["annotated.txt"] = full_annotations
    notes_samples["many_entries.txt"] = many_entries()
    notes_samples["window_ends.txt"] = window_ends()
    for name, text in notes_samples.items():
        with open(os.path.join(notes, name), "wb") as f:
            f.write(text.encode("latin-1"))


if __name__ == "__main__":
    main()
