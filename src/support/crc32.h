// The standard CRC-32 (reflected polynomial 0xEDB88320, preset 0xFFFFFFFF,
// result complemented), table-driven, with one register: one CRC at a time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ostrak {

struct crc32_accumulator {
    std::uint32_t table[256] = {};
    std::uint32_t reg = 0xFFFFFFFFu;
};

void crc32_build_table(crc32_accumulator& crc);
void crc32_reset(crc32_accumulator& crc);
inline void crc32_add(crc32_accumulator& crc, std::uint8_t byte) {
    crc.reg = (crc.reg >> 8) ^ crc.table[(crc.reg ^ byte) & 0xFF];
}
// The complement of the register; the register itself is left as it is.
inline std::uint32_t crc32_result(const crc32_accumulator& crc) {
    return ~crc.reg;
}
std::uint32_t crc32_buffer(crc32_accumulator& crc, const std::uint8_t* bytes, std::size_t length);

}  // namespace ostrak
