"""What the port bench's scripts share: the memory map, instruction lengths
and the masked form of code, reading ostrak's listing, and running ostrak.

Standard library only.
"""

import os
import re
import subprocess
import tempfile

IMAGE_SIZE = 0x20000
WINDOW_FIRST = 0x1000
WINDOW_END = 0x4000
WINDOW_SIZE = 0x3000

JMP, JSR = 0xBC, 0xBF

HEADER_FORMAT = "**{--------------------------------------------- %08X.%05X ----"
CLOSING_LINE = "**}" + "-" * 65

# Opcodes whose instruction carries a 16-bit address: STA, LDA, JMP, JSR.
# The signature leaves these two bytes out; so does the masked form below.
WORD_OPERAND = frozenset([JMP, JSR] + list(range(0xC8, 0xD0)) + list(range(0xE8, 0xF0)))
# Opcodes with a one-byte operand: conditional branches, STO, LDI, LDO.
BYTE_OPERAND = frozenset(list(range(0x90, 0xA0)) + list(range(0xD8, 0xE8)) + list(range(0xF8, 0x100)))


def instruction_length(opcode):
    if opcode in WORD_OPERAND:
        return 3
    if opcode in BYTE_OPERAND:
        return 2
    return 1


def masked(code):
    """The bytes of a run of instructions with every 16-bit address operand
    replaced by None: what stays the same when only addresses move."""
    out = []
    i = 0
    while i < len(code):
        length = instruction_length(code[i])
        out.append(code[i])
        if length == 3:
            out += [None, None]
        elif length == 2:
            out.append(code[i + 1] if i + 1 < len(code) else None)
        i += length
    return tuple(out[:len(code)])


def position_of(bank, address):
    """Image position of a (bank, address) pair as the listing names it, or
    None when the pair has no place in the image."""
    if WINDOW_FIRST <= address < WINDOW_END:
        if bank is None:
            return None
        position = address + WINDOW_SIZE * bank
    else:
        position = address
    return position if 0 <= position < IMAGE_SIZE else None


def window_address(position):
    """(bank, address) of an image position: the low area is bank 0."""
    if position < WINDOW_FIRST:
        return 0, position
    bank = (position - WINDOW_FIRST) // WINDOW_SIZE
    return bank, position - WINDOW_SIZE * bank


def parse_address_field(text):
    """Position of a listing line's address field ("0cdd", "31234",
    "a1000"); None for a symbol name."""
    if not re.fullmatch(r"[0-9a-f]{4,6}", text):
        return None
    if len(text) == 4:
        return position_of(0, int(text, 16))
    return position_of(int(text[:-4], 16), int(text[-4:], 16))


def parse_label(text):
    """Position of a label as the listing prints it ("L0CE5", "L31234",
    "La1000"); None for Lu forms and anything else."""
    m = re.fullmatch(r"L([0-9a-f]*)([0-9A-F]{4})", text)
    if not m:
        return None
    address = int(m.group(2), 16)
    if m.group(1) == "":
        if WINDOW_FIRST <= address < WINDOW_END:
            return None
        return address
    return position_of(int(m.group(1), 16), address)


HEADER = re.compile(r"^\*\*\{-{45} ([0-9A-F]{8})\.([0-9A-F]{5}) ----$")
INSTRUCTION = re.compile(r"^(\S+): ([0-9a-f]{2})(?: ([0-9a-f]{2,4}))? +\+(\d+) +(?:(L\w+): +)?(.*)$")


class listed_instruction:
    __slots__ = ("position", "index", "opcode", "mnemonic", "comment", "target")

    def __init__(self, position, index, opcode, mnemonic, comment, target):
        self.position = position
        self.index = index
        self.opcode = opcode
        self.mnemonic = mnemonic
        self.comment = comment  # None when the line has none; ";" dropped
        self.target = target    # JMP/JSR target position, or None


class listed_block:
    __slots__ = ("position", "crc", "lines", "instructions")

    def __init__(self, position, crc):
        self.position = position
        self.crc = crc
        self.lines = []          # header through closing line
        self.instructions = []

    def name(self):
        """The text after "** Function:" in the block, stripped."""
        for line in self.lines[1:]:
            if line.startswith("** Function:"):
                return line[len("** Function:"):].strip()
        return ""

    def header(self):
        return self.lines[0]


def split_comment(rest):
    """Mnemonic and comment text of what follows a line's label field. The
    comment starts at the first ';' or '/': no mnemonic holds either."""
    cut = len(rest)
    for ch in ";/":
        k = rest.find(ch)
        if k >= 0:
            cut = min(cut, k)
    mnemonic = rest[:cut].rstrip()
    if cut == len(rest):
        return mnemonic, None
    comment = rest[cut:]
    if comment.startswith(";"):
        comment = comment[1:]
    return mnemonic, comment


def parse_listing(text):
    """The function blocks of a listing in order, each with its text and its
    instruction lines. Lines before the first block are skipped."""
    blocks = []
    lines = text.split("\n")
    i = 0
    n = len(lines)
    current = None
    while i < n:
        line = lines[i]
        m = HEADER.match(line)
        if m:
            current = listed_block(int(m.group(2), 16), int(m.group(1), 16))
            blocks.append(current)
            current.lines.append(line)
            i += 1
            while i < n:
                current.lines.append(lines[i])
                if lines[i][2:3] == "}":
                    i += 1
                    break
                i += 1
            continue
        if current is not None:
            m = INSTRUCTION.match(line)
            if m:
                position = parse_address_field(m.group(1))
                opcode = int(m.group(2), 16)
                mnemonic, comment = split_comment(m.group(6))
                target = None
                if opcode in (JMP, JSR):
                    operand = mnemonic.split(" ", 1)[1] if " " in mnemonic else ""
                    target = parse_label(operand)
                current.instructions.append(
                    listed_instruction(position, int(m.group(4)), opcode, mnemonic, comment, target))
        i += 1
    return blocks


def run_ostrak(ostrak, directory):
    result = subprocess.run([os.path.abspath(ostrak)], cwd=directory, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, check=False)
    if result.returncode != 0:
        raise RuntimeError("%s failed in %s with status %d" % (ostrak, directory, result.returncode))
    return result.stdout.decode("latin-1")


def listing_with(ostrak, image_path, comments_text):
    """Runs ostrak on an image with the given annotation text (None: no
    FIRMWARE.COMMENTS at all) in a scratch folder; returns the listing."""
    with tempfile.TemporaryDirectory(prefix="ostrak_port_") as scratch:
        os.symlink(os.path.abspath(image_path), os.path.join(scratch, "FIRMWARE.BIN"))
        if comments_text is not None:
            with open(os.path.join(scratch, "FIRMWARE.COMMENTS"), "w", newline="\n", encoding="latin-1") as f:
                f.write(comments_text)
        return run_ostrak(ostrak, scratch)


def entry_lines(comments_text):
    """The entry lines of an annotation file's preamble, as written."""
    out = []
    for line in comments_text.split("\n"):
        if line.startswith("**{--"):
            break
        if line.startswith("entry="):
            out.append(line)
    return out


def write_text_atomic(path, text):
    """Writes the whole file or nothing: a temporary file in the same folder,
    then a rename."""
    folder = os.path.dirname(os.path.abspath(path))
    fd, temp = tempfile.mkstemp(prefix=".tmp_", dir=folder)
    try:
        with os.fdopen(fd, "w", newline="\n", encoding="latin-1") as f:
            f.write(text)
        os.chmod(temp, 0o644)
        os.replace(temp, path)
    except BaseException:
        if os.path.exists(temp):
            os.unlink(temp)
        raise


def find_program(name, env_var=None, candidates=()):
    if env_var and os.environ.get(env_var):
        return os.environ[env_var]
    for c in candidates:
        if os.path.isfile(c) and os.access(c, os.X_OK):
            return c
    return None
