// Test support: firmware with the structure of real code, generated from a
// seed. Every area (the fixed low area and the window of every bank) holds
// functions with local branches forward and back, calls within the area
// and into the low area, tail jumps, loads and stores of RAM variables and
// of tables in the area, and between the functions tables, texts, words
// pointing at the texts and runs of erased flash. The annotation file has
// an entry line for every function and var lines for the RAM and some of
// the tables.
#pragma once

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "image/image.h"
#include "v8asm/assembler.h"

namespace ostrak::testing {

struct generated_firmware {
    std::string source;       // v8asm source
    std::string image;        // what it assembles to
    std::string annotations;  // FIRMWARE.COMMENTS
};

namespace generated {

inline std::string hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "$%0*x", digits, value);
    return text;
}

struct area {
    int bank;
    unsigned first;  // where its code starts; erased flash follows what it holds
};

class writer {
  public:
    explicit writer(unsigned seed) : random_(seed) {}

    generated_firmware run() {
        for (int r = 0; r < RAM_VARIABLES; ++r)
            source_ += "ram_" + std::to_string(r) + " = " + hex(0xE000 + 3 * r, 4) + "\n";
        std::vector<area> areas = {{0, 0x0100}};
        for (int bank = 0; bank <= 10; ++bank)
            areas.push_back({bank, 0x1000 + 0x10 * pick(0x40)});
        for (std::size_t a = 0; a < areas.size(); ++a)
            write_area(static_cast<int>(a), areas[a]);
        generated_firmware out;
        out.source = source_;
        v8asm::assembly assembled = v8asm::assemble(source_, "generated.asm");
        if (!assembled.ok()) {
            ADD_FAILURE() << assembled.errors.front();
            return out;
        }
        out.image.assign(assembled.image.begin(), assembled.image.end());
        annotate(assembled, out.annotations);
        return out;
    }

  private:
    static constexpr int RAM_VARIABLES = 12;
    static constexpr int FUNCTIONS_PER_AREA = 9;

    unsigned pick(unsigned n) { return static_cast<unsigned>(random_() % n); }

    static std::string function_name(int a, int f) {
        return "f" + std::to_string(a) + "_" + std::to_string(f);
    }

    void write_area(int a, const area& where) {
        source_ += "\n.bank " + std::to_string(where.bank) + "\n.org " + hex(where.first, 4) + "\n";
        std::string texts;
        for (int f = 0; f < FUNCTIONS_PER_AREA; ++f) {
            functions_.push_back({where.bank, function_name(a, f)});
            write_function(a, f);
            write_data(a, f, texts);
        }
        source_ += texts;
    }

    // A function of 4 to 18 instructions, each with a label of its own,
    // short enough for every branch in it to reach every other.
    void write_function(int a, int f) {
        source_ += function_name(a, f) + ":\n";
        const int count = 4 + static_cast<int>(pick(15));
        const std::string local = "l" + std::to_string(a) + "_" + std::to_string(f) + "_";
        for (int i = 0; i < count; ++i)
            source_ += local + std::to_string(i) + ": " + statement(a, local, count) + "\n";
        if (pick(4) == 0) {
            source_ += "        JMP " +
                       function_name(a, static_cast<int>(pick(FUNCTIONS_PER_AREA))) + "\n";
        } else {
            source_ += pick(8) == 0 ? "        RTI\n" : "        RTS\n";
        }
    }

    std::string statement(int a, const std::string& local, int count) {
        static const char* const ALU[] = {"INC", "ADC", "TX0", "OR ", "AND", "ROL", "ROR",
                                          "DEC", "SBC", "ADD", "T0X", "CMP", "PSH", "POP"};
        static const char* const BRANCHES[] = {"BNZ", "BRZ", "BNC", "BRC", "BNN", "BRGP4"};
        const std::string r = std::to_string(pick(8));
        switch (pick(9)) {
            case 0:
            case 1:
                return std::string(ALU[pick(14)]) + " R" + r;
            case 2:
                return "LDI R" + r + ",#" + hex(pick(256), 2);
            case 3:
                return (pick(2) ? "LDA R" : "STA R") + r + ",ram_" +
                       std::to_string(pick(RAM_VARIABLES));
            case 4:
                // A table of this area.
                return "LDA R" + r + ",t" + std::to_string(a) + "_" +
                       std::to_string(pick(FUNCTIONS_PER_AREA)) + "+" + std::to_string(pick(3));
            case 5:
                return std::string(BRANCHES[pick(6)]) + " " + local +
                       std::to_string(pick(static_cast<unsigned>(count)));
            case 6:
                // Within the area, or from a bank into the low area.
                return "JSR " + function_name(a > 0 && pick(2) == 0 ? 0 : a,
                                              static_cast<int>(pick(FUNCTIONS_PER_AREA)));
            case 7:
                return "STO R" + std::to_string(2 * pick(4)) + "," + hex(pick(256), 2);
            default:
                return pick(2) ? "CLR R0" : "LDX R" + r;
        }
    }

    // After a function: a table, a word that points at a text (between the
    // code, as a two-byte gap), erased flash, or nothing. The texts go to
    // the end of the area.
    void write_data(int a, int f, std::string& texts) {
        const std::string table = "t" + std::to_string(a) + "_" + std::to_string(f);
        const int length = 3 + static_cast<int>(pick(14));
        std::string bytes = table + ": .byte ";
        for (int i = 0; i < length; ++i)
            bytes += (i ? ", " : "") + hex(pick(256), 2);
        tables_.push_back({table, length});
        const std::string text = "x" + table;
        texts += text + ": .asciz \"TEXT " + table + "\"\n";
        switch (pick(4)) {
            case 0:
                source_ += "        .word " + text + "\n";
                texts += bytes + "\n";
                break;
            case 1:
                source_ +=
                    "        .fill " + std::to_string(16 + pick(48)) + ", $ff\n" + bytes + "\n";
                break;
            case 2:
                source_ += bytes + "\n";
                break;
            default:
                texts += bytes + "\n";
                break;
        }
    }

    // Entry lines for every function, var lines for the RAM and for every
    // other table.
    void annotate(const v8asm::assembly& assembled, std::string& text) {
        char line[80];
        for (const auto& f : functions_) {
            const auto& s = assembled.symbols.at(f.name);
            std::snprintf(line, sizeof line, "entry=0x%04x, bank=%d\n",
                          static_cast<unsigned>(s.value), f.bank);
            text += line;
        }
        for (int r = 0; r < RAM_VARIABLES; ++r) {
            std::snprintf(line, sizeof line, "var 0x%X 1 ram_%d\n", 0xE000 + 3 * r, r);
            text += line;
        }
        for (std::size_t t = 0; t < tables_.size(); t += 2) {
            const auto& s = assembled.symbols.at(tables_[t].name);
            std::snprintf(line, sizeof line, "var 0x%X %d %s\n",
                          static_cast<unsigned>(s.bank) << 16 | static_cast<unsigned>(s.value),
                          tables_[t].length, tables_[t].name.c_str());
            text += line;
        }
    }

    struct function_entry {
        int bank;
        std::string name;
    };
    struct table_entry {
        std::string name;
        int length;
    };

    std::mt19937 random_;
    std::string source_;
    std::vector<function_entry> functions_;
    std::vector<table_entry> tables_;
};

}  // namespace generated

inline generated_firmware generate_firmware(unsigned seed) {
    return generated::writer(seed).run();
}

}  // namespace ostrak::testing
