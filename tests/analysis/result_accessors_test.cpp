// The analysis result's accessors asked about positions and instruction
// numbers that name nothing: they answer without reading outside the image.
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>

#include "analysis/analysis.h"
#include "support/run_inputs.h"
#include "support/test_run.h"

namespace ostrak {
namespace {

TEST(result_accessors, positions_outside_the_image_name_nothing) {
    loaded_run run;
    quiet_diagnostics quiet;
    memory_inputs inputs(testing::image_with(0x0100, {0xE1, 0x42, 0xB9}),
                         std::string("entry=0x100, bank=0\n"));
    ASSERT_TRUE(load_and_analyze(inputs, run, &quiet));
    const analysis_result& result = run.result;
    // A position inside the image answers with its real byte first, so the absent answers below
    // cannot come from a result that was never filled.
    ASSERT_EQ(result.instruction_at(0x0100).opcode(), 0xE1);
    // -1 and IMAGE_SIZE are the nearest positions outside either end; INT_MIN and INT_MAX would
    // expose a bounds check whose arithmetic overflows.
    for (std::int32_t position : {-1, -2, IMAGE_SIZE, IMAGE_SIZE + 1, INT_MIN, INT_MAX}) {
        instruction absent = result.instruction_at(position);
        EXPECT_EQ(absent.opcode(), ABSENT_BYTE) << position;
        // Compared by address: the row must be the shared table entry itself, not an equal copy.
        EXPECT_EQ(absent.row, &instruction_for(ABSENT_BYTE)) << position;
        EXPECT_EQ(result.function_at(position), NO_FUNCTION) << position;
    }
    EXPECT_EQ(
        result.function_of_instruction(static_cast<std::uint32_t>(result.instructions.size())),
        NO_FUNCTION);
    // A check written as k + 1 < size would wrap to 0 here and let the number through.
    EXPECT_EQ(result.function_of_instruction(UINT32_MAX), NO_FUNCTION);
}

TEST(result_accessors, a_result_without_its_blocks_reads_nothing) {
    // Nothing is loaded, so even position 0, which passes a plain range check, has no bytes or
    // states behind it.
    analysis_result empty;
    EXPECT_EQ(empty.instruction_at(0).opcode(), ABSENT_BYTE);
    EXPECT_EQ(empty.function_at(0), NO_FUNCTION);
    EXPECT_EQ(empty.function_of_instruction(0), NO_FUNCTION);
}

}  // namespace
}  // namespace ostrak
