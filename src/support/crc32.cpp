/*
 * Computes CRC-32 over a buffer. crc32_build_table must run first, as crc32_add looks up its
 * entries; crc32_buffer presets the register itself.
 */
#include "support/crc32.h"

namespace ostrak {

void crc32_build_table(crc32_accumulator& crc) {
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t entry = i;
        for (int bit = 0; bit < 8; ++bit) {
            entry = (entry & 1) ? (entry >> 1) ^ 0xEDB88320u : entry >> 1;
        }
        crc.table[i] = entry;
    }
}

void crc32_reset(crc32_accumulator& crc) {
    crc.reg = 0xFFFFFFFFu;
}

// Discards any CRC under way; length 0 gives 0.
std::uint32_t crc32_buffer(crc32_accumulator& crc, const std::uint8_t* bytes, std::size_t length) {
    crc32_reset(crc);
    for (std::size_t i = 0; i < length; ++i)
        crc32_add(crc, bytes[i]);
    return crc32_result(crc);
}

}  // namespace ostrak
