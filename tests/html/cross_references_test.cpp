// The cross-reference tables on a small image: a low-area routine called
// from two banks and jumped to from the low area, a routine calling itself,
// and a variable loaded and stored in one bank.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "html/html_view_support.h"

namespace {

using ostrak::testing::html_view_run;

// JSR and JMP take three bytes, so start is at 0, its JMP at 3 and shared at 6. In bank 0, task0
// is at 0x1000 and helper at 0x1007. task1 has the same address 0x1000 but lies in bank 1, at
// position 0x3000 + 0x1000 = 0x4000. The tests' offsets rest on these lengths, so an instruction
// added before a reference shifts them.
const std::string SOURCE = R"(
        .bank 0
        .org $0000
start:  JSR task0
        JMP shared
shared: CLR R0
        RTS
        .org $1000
task0:  JSR shared
        JSR helper
        RTS
helper: JSR shared
        JSR helper
        RTS
        .bank 1
        .org $1000
task1:  JSR shared
        LDA R0,$e000
        STA R0,$e001
        LDA R0,$e000
        RTS
)";

// No code calls task1, so its bank 1 entry is what gets it explored. The leading 1 in 0x1E000 is
// the bank: counter covers $e000 and $e001 of bank 1, while flag is $e000 of bank 0.
const std::string ANNOTATIONS =
    "entry=0x0000, bank=0\n"
    "entry=0x1000, bank=0\n"
    "entry=0x1000, bank=1\n"
    "var 0x1E000 2 counter\n"
    "var 0xE000 1 flag\n";

class cross_references_test : public ::testing::Test {
  protected:
    // SOURCE is already loaded when a test body starts; a test that needs another program loads it
    // over this one.
    void SetUp() override { view.load(SOURCE, ANNOTATIONS); }

    // The source positions of a function's entries, sorted.
    std::vector<std::int32_t> sources(const std::vector<ostrak::function_entry>& entries) const {
        // An entry holds an index into code_references, not a position, so the source is looked up
        // there. Repeated sources are kept, which makes a call recorded twice fail the comparison.
        std::vector<std::int32_t> out;
        for (const ostrak::function_entry& e : entries)
            out.push_back(view.run.result.code_references[e.reference].source);
        std::sort(out.begin(), out.end());
        return out;
    }
    // Pairs labels with offsets in order, so `offsets` needs at least as many values as `labels`.
    // For example {"task0", "helper"} with {3, 3} gives 0x1003 and 0x100A, the second instruction
    // of both routines.
    std::vector<std::int32_t> positions(std::initializer_list<std::string> labels,
                                        std::initializer_list<int> offsets) const {
        std::vector<std::int32_t> out;
        auto offset = offsets.begin();
        for (const std::string& label : labels)
            out.push_back(view.position_of(label) + *offset++);
        // Sorted like the result of sources(), so the tests do not depend on the order in which
        // entries are stored.
        std::sort(out.begin(), out.end());
        return out;
    }

    html_view_run view;
};

TEST_F(cross_references_test, callers_of_a_routine_called_from_two_banks) {
    const std::int32_t shared = view.function_at("shared");
    // Has to be fatal: the function number is used as an index on the next line, and NO_FUNCTION
    // is not a valid one.
    ASSERT_NE(shared, ostrak::NO_FUNCTION);
    const auto& callers = view.references.callers[shared];
    // JSR shared is the first instruction of task0 and helper (bank 0) and
    // of task1 (bank 1).
    EXPECT_EQ(sources(callers), positions({"task0", "helper", "task1"}, {0, 0, 0}));
    // Holds caller functions, where the check above holds call positions: a right source filed
    // under the wrong function would show up here.
    std::set<std::int32_t> from;
    for (const ostrak::function_entry& e : callers)
        from.insert(e.from);
    EXPECT_EQ(from, (std::set<std::int32_t>{view.function_at("task0"), view.function_at("helper"),
                                            view.function_at("task1")}));
    // Each caller's entry names the call's own instruction.
    for (const ostrak::function_entry& e : callers)
        EXPECT_EQ(view.run.result.instructions[e.instruction],
                  view.run.result.code_references[e.reference].source);
}

TEST_F(cross_references_test, a_jump_from_another_function_is_a_way_in_but_not_a_call) {
    const std::int32_t shared = view.function_at("shared");
    ASSERT_NE(shared, ostrak::NO_FUNCTION);
    // JMP shared follows the three-byte JSR of start.
    EXPECT_EQ(sources(view.references.jumps_in[shared]), positions({"start"}, {3}));
    EXPECT_EQ(view.references.jumps_in[shared].front().from, view.function_at("start"));
    const std::int32_t task0 = view.function_at("task0");
    ASSERT_NE(task0, ostrak::NO_FUNCTION);
    // The JSR at offset 0 of start is the counterpart to its JMP at offset 3: it is listed under
    // callers and leaves jumps_in empty.
    EXPECT_EQ(sources(view.references.callers[task0]), positions({"start"}, {0}));
    EXPECT_TRUE(view.references.jumps_in[task0].empty());
}

TEST_F(cross_references_test, branches_within_a_function_are_no_way_in) {
    // Replaces the program from SetUp. With no annotations, exploration begins at the default
    // entry, position 0, which is start.
    view.load(R"(
        .bank 0
        .org $0000
start:  JSR loop
        RTS
loop:   DEC R0
        BNZ loop
        RTS
)",
              std::nullopt);
    const std::int32_t loop = view.function_at("loop");
    ASSERT_NE(loop, ostrak::NO_FUNCTION);
    EXPECT_EQ(sources(view.references.callers[loop]), positions({"start"}, {0}));
    // BNZ goes back to the first instruction of loop, the same target as the JSR, but its source
    // lies inside loop itself, so it is not a way in.
    EXPECT_TRUE(view.references.jumps_in[loop].empty());
}

TEST_F(cross_references_test, a_routine_calling_itself_is_its_own_caller) {
    const std::int32_t helper = view.function_at("helper");
    ASSERT_NE(helper, ostrak::NO_FUNCTION);
    // Both calls are the second instruction of their routine, behind a three-byte JSR shared. The
    // one in helper, at 0x100A, is the call to itself.
    EXPECT_EQ(sources(view.references.callers[helper]), positions({"task0", "helper"}, {3, 3}));
}

TEST_F(cross_references_test, edges_join_caller_and_callee_once_with_their_counts) {
    struct expected_edge {
        std::string from, to;
        std::uint32_t calls, jumps;
    };
    // One row for each pair of functions joined in SOURCE. start reaches shared by a JMP alone,
    // hence 0 calls and 1 jump; helper to helper is an edge like the others.
    const expected_edge table[] = {
        {"start", "task0", 1, 0},  {"start", "shared", 0, 1},  {"task0", "shared", 1, 0},
        {"task0", "helper", 1, 0}, {"helper", "shared", 1, 0}, {"helper", "helper", 1, 0},
        {"task1", "shared", 1, 0},
    };
    // The rows are distinct pairs, so equal sizes together with finding each row below rule out
    // both surplus and duplicate edges.
    EXPECT_EQ(view.references.edges.size(), std::size(table));
    for (const expected_edge& want : table) {
        const std::int32_t from = view.function_at(want.from);
        const std::int32_t to = view.function_at(want.to);
        auto found =
            std::find_if(view.references.edges.begin(), view.references.edges.end(),
                         [&](const ostrak::call_edge& e) { return e.from == from && e.to == to; });
        // Fatal, because `found` is dereferenced right after it.
        ASSERT_NE(found, view.references.edges.end()) << want.from << " -> " << want.to;
        EXPECT_EQ(found->calls, want.calls) << want.from << " -> " << want.to;
        EXPECT_EQ(found->jumps, want.jumps) << want.from << " -> " << want.to;
    }
    // Edges are ordered by caller and then by callee, compared as function numbers.
    EXPECT_TRUE(std::is_sorted(view.references.edges.begin(), view.references.edges.end(),
                               [](const ostrak::call_edge& a, const ostrak::call_edge& b) {
                                   return a.from != b.from ? a.from < b.from : a.to < b.to;
                               }));
}

TEST_F(cross_references_test, a_symbols_uses_are_the_loads_and_stores_it_names_in_its_bank) {
    const auto& definitions = view.run.model.definitions();
    // Definitions keep the order of the annotation text, and uses has the same indices: 0 is
    // counter, 1 is flag.
    ASSERT_EQ(definitions.size(), 2u);
    ASSERT_EQ(definitions[0].name, "counter");
    const auto& uses = view.references.uses[0];
    // LDA, STA and LDA after the three-byte JSR of task1, in listing order.
    const std::int32_t task1 = view.position_of("task1");
    // Fatal, because the loop below indexes the three rows of `want` by the number of uses.
    ASSERT_EQ(uses.size(), 3u);
    const ostrak::data_reference::access load = ostrak::data_reference::access::load;
    const ostrak::data_reference::access store = ostrak::data_reference::access::store;
    // The loads and the store take three bytes each, so with task1 at 0x4000 the sources are
    // 0x4003, 0x4006 and 0x4009. The store goes to $e001 and counts because counter is two bytes
    // long.
    const struct {
        int offset;
        ostrak::data_reference::access what;
    } want[] = {{3, load}, {6, store}, {9, load}};
    for (std::size_t k = 0; k < uses.size(); ++k) {
        const ostrak::data_reference& ref = view.run.result.data_references[uses[k].reference];
        EXPECT_EQ(ref.source, task1 + want[k].offset);
        EXPECT_EQ(ref.what, want[k].what);
        EXPECT_EQ(uses[k].from, view.function_at("task1"));
    }
    // "flag" names $e000 in bank 0 only: bank 1's loads of $e000 are not
    // its uses.
    EXPECT_TRUE(view.references.uses[1].empty());
}

TEST_F(cross_references_test, function_containing_finds_the_range_of_a_position) {
    const auto& functions = view.run.result.functions;
    // Without a function the loop would check nothing and still pass.
    ASSERT_FALSE(functions.empty());
    for (std::size_t f = 0; f < functions.size(); ++f) {
        EXPECT_EQ(ostrak::function_containing(view.run.result, functions[f].start),
                  static_cast<std::int32_t>(f));
        // `end` is one past the last position of the function, so end - 1 is the last one that
        // must still map to it.
        EXPECT_EQ(ostrak::function_containing(view.run.result, functions[f].end - 1),
                  static_cast<std::int32_t>(f));
    }
    // IMAGE_SIZE is one past the last position of the image, so no function can contain it.
    EXPECT_EQ(ostrak::function_containing(view.run.result, ostrak::IMAGE_SIZE),
              ostrak::NO_FUNCTION);
}

}  // namespace
