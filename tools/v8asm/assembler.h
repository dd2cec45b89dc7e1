// v8asm: a two-pass assembler for V8 microRISC firmware, used to build test
// images and the demo firmware. It reads instructions in exactly the syntax
// the ostrak listing prints and writes a full 128 KB image.
//
// A source line is
//     [label:] [instruction | directive] [; comment]
// or a constant definition `NAME = value`. Directives:
//     .bank N        code and data that follow are for bank N (a number,
//                    none, unknown or same); the address is kept
//     .org ADDR      the next byte goes to address ADDR of the bank
//     .position P    the next byte goes to image position P (sets the bank
//                    and the address that the listing names P by)
//     .byte v, ...   bytes; a quoted text stands for its characters
//     .ascii "t", .. the same
//     .asciz "t", .. the same, with a zero byte after the last item
//     .word v, ...   16-bit values, low byte first
//     .fill N[, v]   N bytes of v (0 when not given)
//     .incbin "file"[, offset[, length]]
//                    the bytes of a file, or of a part of it
//     .equ NAME, v   a constant, like NAME = v
// A (bank, address) pair goes to the image position that the disassembler
// reads it from. Branch, jump and call targets and load and store addresses
// are 16-bit addresses: a label in the bank window stands for its window
// address, and the bank is not encoded.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "v8asm/expression.h"

namespace v8asm {

// What the image holds where nothing was placed: erased flash.
inline constexpr std::uint8_t ERASED_BYTE = 0xFF;

struct assembly {
    std::vector<std::uint8_t> image;  // IMAGE_SIZE bytes; complete only without errors
    std::vector<std::string> errors;  // "file:line: error: message", in line order
    symbol_table symbols;             // labels and constants

    bool ok() const { return errors.empty(); }
};

// The bytes of a file that .incbin names, or why there are none.
struct file_contents {
    bool ok = false;
    std::vector<std::uint8_t> bytes;
    std::string error;  // when not ok, e.g. "No such file or directory"
};

// Gives .incbin the file `path`, as the source writes it (escapes resolved).
using file_reader = std::function<file_contents(std::string_view path)>;

struct assembly_options {
    // The image the source is assembled over; bytes nothing places keep
    // its values. Only its first IMAGE_SIZE bytes count; past its end the
    // image is ERASED_BYTE. Empty: erased flash throughout. Only read during
    // the call.
    std::span<const std::uint8_t> base_image;
    // Where .incbin gets files. When empty, they are read from disk by
    // read_file_from_disk(include_directory, path).
    file_reader read_file;
    // The directory relative .incbin paths start from when read_file is
    // empty; when this is empty too, the directory part of `file_name`.
    std::string include_directory;
};

// Assembles `source`; `file_name` names it in the error messages. Over
// erased flash; .incbin reads from disk relative to `file_name`'s directory.
assembly assemble(std::string_view source, std::string_view file_name);
assembly assemble(std::string_view source, std::string_view file_name,
                  const assembly_options& options);

// The file `path` from disk, a relative one from `directory` (the current
// directory when empty), or its first `limit` bytes; the error text is the
// system's (strerror).
file_contents read_file_from_disk(std::string_view directory, std::string_view path,
                                  std::size_t limit = SIZE_MAX);

}  // namespace v8asm
