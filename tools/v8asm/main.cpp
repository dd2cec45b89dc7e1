// v8asm SOURCE [-o IMAGE] [-m MAP]
//
// Assembles SOURCE into a 128 KB V8 microRISC firmware image, written to
// IMAGE (FIRMWARE.BIN when not given), and optionally writes the labels and
// constants to MAP. Errors go to standard error as "file:line: error:
// message"; then nothing is written and the exit status is 1. A wrong
// command line gives status 2.

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

#include "image/bank_addressing.h"
#include "image/image.h"
#include "v8asm/assembler.h"

namespace {

constexpr const char* USAGE =
    "usage: v8asm SOURCE [-o IMAGE] [-m MAP]\n"
    "  Assembles SOURCE into a 128 KB firmware image (default FIRMWARE.BIN).\n"
    "  -m MAP  also writes every label with its bank, address and image position,\n"
    "          and every constant with its value, to MAP\n";

bool read_file(const std::string& path, std::string& text) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::ostringstream bytes;
    bytes << file.rdbuf();
    text = bytes.str();
    return !file.bad();
}

bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) return false;
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    file.close();
    return !file.fail();
}

// One line per name, in name order: "label NAME bank B address $AAAA
// position $PPPPP" (the position left out where the pair has none), or
// "constant NAME $VALUE".
std::string symbol_map(const v8asm::symbol_table& symbols) {
    std::string text;
    char line[200];
    for (const auto& [name, s] : symbols) {
        if (s.is_label) {
            int position = ostrak::bankaddr2position_quiet(s.bank, static_cast<unsigned>(s.value));
            std::snprintf(line, sizeof line, "label %s bank %s address $%04" PRIx64, name.c_str(),
                          v8asm::bank_text(s.bank).c_str(), static_cast<std::uint64_t>(s.value));
            text += line;
            if (ostrak::is_image_position(position)) {
                std::snprintf(line, sizeof line, " position $%05x",
                              static_cast<unsigned>(position));
                text += line;
            }
        } else {
            std::snprintf(line, sizeof line, "constant %s %s$%" PRIx64, name.c_str(),
                          s.value < 0 ? "-" : "",
                          static_cast<std::uint64_t>(s.value < 0 ? -s.value : s.value));
            text += line;
        }
        text += '\n';
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    std::string source_path;
    std::string image_path = "FIRMWARE.BIN";
    std::string map_path;
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        if (argument == "-h" || argument == "--help") {
            std::fputs(USAGE, stdout);
            return 0;
        }
        if (argument == "-o" || argument == "-m") {
            if (i + 1 == argc) {
                std::fputs(USAGE, stderr);
                return 2;
            }
            (argument == "-o" ? image_path : map_path) = argv[++i];
        } else if (!argument.empty() && argument[0] == '-') {
            std::fprintf(stderr, "v8asm: unknown option '%s'\n%s", argv[i], USAGE);
            return 2;
        } else if (source_path.empty()) {
            source_path = argument;
        } else {
            std::fputs(USAGE, stderr);
            return 2;
        }
    }
    if (source_path.empty()) {
        std::fputs(USAGE, stderr);
        return 2;
    }

    std::string source;
    if (!read_file(source_path, source)) {
        std::fprintf(stderr, "v8asm: cannot read '%s'\n", source_path.c_str());
        return 1;
    }
    v8asm::assembly result = v8asm::assemble(source, source_path);
    for (const std::string& error : result.errors)
        std::fprintf(stderr, "%s\n", error.c_str());
    if (!result.ok()) return 1;
    if (!write_file(image_path, result.image)) {
        std::fprintf(stderr, "v8asm: cannot write '%s'\n", image_path.c_str());
        return 1;
    }
    if (!map_path.empty()) {
        const std::string map = symbol_map(result.symbols);
        if (!write_file(map_path, std::vector<std::uint8_t>(map.begin(), map.end()))) {
            std::fprintf(stderr, "v8asm: cannot write '%s'\n", map_path.c_str());
            return 1;
        }
    }
    return 0;
}
