// The check of the function blocks, their descriptions and line comments,
// against the functions the listing prints: which blocks it copies, which
// it never finds and why, which line comments it shows, which descriptions
// the JMP and JSR lines show.
#include <algorithm>
#include <unordered_map>

#include "annotations/function_header.h"
#include "annotations/near_miss.h"
#include "annotations/scan_pattern.h"
#include "image/bank_addressing.h"
#include "presentation/check_context.h"
#include "presentation/instruction_text.h"

namespace ostrak {

namespace {

std::string header_quote(std::string_view header) {
    return quote(header, 90);
}

// A signature as headers print it: eight upper-case digits.
std::string signature_text(std::uint32_t function_crc) {
    // Sixteen characters hold the eight digits and the terminating zero. The format pads with
    // zeros, so 1A2B comes out as 00001A2B, and a 32-bit value never needs a ninth digit.
    char text[16];
    std::snprintf(text, sizeof text, "%08X", function_crc);
    return text;
}

// What the check knows of the blocks beyond the model.
struct block_facts {
    // In ascending order, because gather() appends line numbers while walking the file from top to
    // bottom. next_brace() and check_section_breaks() search it by halving and would give wrong
    // answers on an unsorted list. Lines count from 0 here, as in every table of this struct; one
    // is added when a message prints them.
    std::vector<std::uint32_t> brace_lines;  // every header, and every line meant as one
    // The first line of each position that names it as a header does (the
    // one descriptions are read after), by position.
    std::unordered_map<std::int32_t, std::uint32_t> first_header;
    // Per block: the function whose header finds it, or -1.
    std::vector<std::int32_t> function_of;
    // Per block: its first description line, or NO_LINE; and where its body
    // ends (its closing line, or the next line beginning with "**{").
    std::vector<std::uint32_t> description_line;
    // One past the last body line, so loops over a body run from the header's line plus one while
    // below this value. It can be smaller than the model's own end of the block when another
    // header comes before the closing line.
    std::vector<std::uint32_t> body_end;
    // Functions by signature: the first with each, and how many have it.
    std::unordered_map<std::uint32_t, std::pair<std::int32_t, std::int32_t>> by_function_crc;
};

// The first header (or line meant as one) after `line`, or the line count.
std::uint32_t next_brace(const block_facts& facts, std::uint32_t line, std::uint32_t count) {
    auto after = std::upper_bound(facts.brace_lines.begin(), facts.brace_lines.end(), line);
    return after == facts.brace_lines.end() ? count : *after;
}

// Whether the function's first line is an instruction: no data before it.
bool starts_with_code(const analysis_result& result, const function_info& f) {
    // The range is tested first because a function without instructions has no instruction of its
    // own at first_instruction; the index could then belong to the next function or lie past the
    // end of the list.
    return f.end_instruction > f.first_instruction &&
           result.instructions[f.first_instruction] == f.start;
}

// Where `position` lies in the listing, for a block that names it: "(it is
// instruction +3 of the function at 04010)".
std::string what_is_at(const check_context& ctx, std::int32_t position) {
    // The tests go from the most exact answer to the vaguest: the start of an instruction,
    // explored code, the inside of an instruction, then data. Each result is a clause without a
    // full stop, since the callers put it in brackets in the middle of a sentence.
    const analysis_result& result = ctx.result;
    if (const std::int32_t index = result.instruction_index(position); index >= 0) {
        const auto k = static_cast<std::uint32_t>(index);
        std::int32_t g = result.function_of_instruction(k);
        if (g == NO_FUNCTION) return "it is an instruction before the first function";
        const function_info& f = result.functions[static_cast<std::size_t>(g)];
        // The count starts at +1 to match the numbering of line comments: with first_instruction
        // 120 and k 122, the text says +3.
        return "it is instruction +" + std::to_string(k - f.first_instruction + 1) +
               " of the function at " + position_text(f.start);
    }
    if (result.table()[position].explored) return "it is code";
    // Inside an instruction, or data.
    auto after = std::lower_bound(result.instructions.begin(), result.instructions.end(), position);
    // The position is no instruction start at this point, so the element before the search result
    // is the last instruction that begins ahead of it. There is none when the position lies before
    // the first instruction.
    if (after != result.instructions.begin()) {
        std::int32_t before = *(after - 1);
        // An instruction of three bytes at 04010 covers 04011 and 04012, whose distances 1 and 2
        // are below its length; 04013 has distance 3 and is outside.
        if (position - before < result.instruction_at(before).length)
            return "it is inside the instruction at " + instruction_address(result, before);
    }
    return "the listing shows data there";
}

// Names the first line that shows the description and counts the others, so three calls give the
// first one's address and "2 more". An entry of description_uses has at least one call, which
// keeps the subtraction from wrapping.
std::string calls_text(const check_context& ctx, const check_context::description_use& use) {
    std::string text = "the " + instruction_name(ctx.result, use.first_source) + " at " +
                       instruction_address(ctx.result, use.first_source);
    if (use.calls > 1) text += " and " + plural(use.calls - 1, "more", "more");
    return text;
}

// Fills all of block_facts, and has to run before any check that takes it. The header lines are
// collected in the first loop because the last one needs them, through next_brace(), to find where
// a body ends.
void gather(check_context& ctx, block_facts& facts) {
    const annotation_file& file = ctx.model.file();
    const auto count = static_cast<std::uint32_t>(file.line_count());
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string_view line = file.line(i);
        if (!line_starts_with(line, "**{")) continue;
        header_line header = read_header_line(line);
        // emplace() keeps the entry already there, so a later line naming the same position does
        // not replace the first. The line need not be a complete header: a position inside the
        // image is enough, and the line recorded may therefore be the header of no block.
        if (is_image_position(header.position)) facts.first_header.emplace(header.position, i);
        // A line that is no attempt at a header ("**{ see below }") is text
        // of the block it stands in.
        if (header.composed || read_near_header(line).read) facts.brace_lines.push_back(i);
    }
    const std::vector<stored_block>& blocks = ctx.model.blocks();
    facts.function_of.assign(blocks.size(), -1);
    for (std::size_t f = 0; f < ctx.result.functions.size(); ++f) {
        const function_info& fn = ctx.result.functions[f];
        // The subtraction turns the pointer into an index, which works because a function's block
        // points into the model's own vector. Blocks that no function points to keep -1, and
        // check_blocks() takes that as unused.
        if (fn.block != nullptr)
            facts.function_of[static_cast<std::size_t>(fn.block - blocks.data())] =
                static_cast<std::int32_t>(f);
        // A new entry starts with a count of 0, and the line below adds one whether or not the
        // entry is new. Two functions with the same signature at indexes 4 and 9 thus give the
        // pair 4 and 2: the first index is kept, the count grows.
        auto [at, inserted] = facts.by_function_crc.emplace(
            fn.function_crc, std::make_pair(static_cast<std::int32_t>(f), 0));
        at->second.second += 1;
        (void)inserted;
    }
    facts.description_line.assign(blocks.size(), NO_LINE);
    facts.body_end.assign(blocks.size(), 0);
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        const stored_block& block = blocks[b];
        // In a closed block, end is one past the closing line, so the closing line is end - 1. An
        // unclosed block has no such line to leave out, and its end is used as it is.
        const std::uint32_t closing = block.closed ? block.end - 1 : block.end;
        const std::uint32_t end = std::min(closing, next_brace(facts, block.header, count));
        facts.body_end[b] = end;
        for (std::uint32_t i = block.header + 1; i < end; ++i) {
            if (is_description_line(file.line(i))) {
                facts.description_line[b] = i;
                break;
            }
        }
    }
}

// The line comments of the blocks the listing copies: which it shows, and
// why the others stay out.
void check_comments(check_context& ctx) {
    const annotation_model& model = ctx.model;
    const analysis_result& result = ctx.result;
    // One flag per image position, cleared here and set for each instruction whose line shows a
    // comment. find_description_uses() reads the flags, so this function has to run before it.
    ctx.comment_shown.assign(IMAGE_SIZE, false);

    // The sections read, with the most instructions of the functions that
    // read each (blocks without closing lines may share one).
    std::unordered_map<std::uint32_t, std::int32_t> readers;  // section -> function
    for (std::size_t f = 0; f < result.functions.size(); ++f) {
        const function_info& fn = result.functions[f];
        if (fn.block == nullptr) continue;
        const std::uint32_t count = fn.end_instruction - fn.first_instruction;
        auto [at, inserted] = readers.emplace(fn.block->section, static_cast<std::int32_t>(f));
        // When functions share a section, the longest one judges it, and the first found wins a
        // tie. With functions of 12 and 30 instructions, comment +20 is measured against 30 and is
        // not reported as past the end, since the longer one can show it.
        if (!inserted) {
            const function_info& other = result.functions[static_cast<std::size_t>(at->second)];
            if (count > other.end_instruction - other.first_instruction)
                at->second = static_cast<std::int32_t>(f);
        }
        // What each instruction line shows.
        const line_comment* first = model.comments_begin(*fn.block);
        const line_comment* end = model.comments_end(*fn.block);
        for (const line_comment* c = first; c != end; ++c) {
            // The lower test keeps a negative number from turning into a huge unsigned one, and
            // both together keep the subscript below inside this function's instructions. Numbers
            // that fail are passed over silently here; the second loop reports them.
            if (c->index < 1 || static_cast<std::uint32_t>(c->index) > count) continue;
            if (!annotation_model::comment_used(first, c)) continue;
            std::string_view text;
            if (!model.comment_text(*c, text)) continue;
            // Comment +1 belongs to the instruction at first_instruction, hence the subtraction of
            // one. The flag is stored under the instruction's image position, not its index,
            // because code references give their source as a position.
            ctx.comment_shown[static_cast<std::size_t>(
                result.instructions[fn.first_instruction + static_cast<std::uint32_t>(c->index) -
                                    1])] = true;
        }
    }

    // In file order of the sections.
    std::vector<std::pair<std::uint32_t, std::int32_t>> order(readers.begin(), readers.end());
    // A hash map has no dependable order, so the pairs are sorted by section number to give the
    // findings the same order on each run.
    std::sort(order.begin(), order.end());
    for (const auto& [section_index, reader] : order) {
        const comment_section& section = model.sections()[section_index];
        const function_info& fn = result.functions[static_cast<std::size_t>(reader)];
        const std::uint32_t count = fn.end_instruction - fn.first_instruction;
        // Starts below the lowest valid number, so the first comment from +1 up is accepted. The
        // highest number and its line move together, because the note on an out-of-order comment
        // points to that line.
        std::int32_t highest = 0;
        std::uint32_t highest_line = 0;
        for (std::uint32_t k = section.first_comment; k < section.end_comment; ++k) {
            const line_comment& c = model.comments()[k];
            const std::string_view line = ctx.line(c.line);
            if (c.index < 1) {
                ctx.add(check_code::comment_below_one, c.line, 0,
                        "line comment number " + std::to_string(c.index) +
                            ": instructions count from +1, so ostrak never shows it");
                continue;
            }
            // Equal numbers count as out of order too. In the sequence 3, 7, 5, 7, 9 the 5 and the
            // second 7 are both reported against the first 7, and 9 is accepted.
            if (c.index <= highest) {
                finding& f = ctx.add(
                    check_code::comment_out_of_order, c.line, 0,
                    "line comment " + std::to_string(c.index) + " comes after comment " +
                        std::to_string(highest) +
                        ": ostrak reads a function's line comments forward only and never shows "
                        "this one; put the comments in increasing order");
                check_context::note(f, highest_line, 0,
                                    "the comment numbered " + std::to_string(highest));
                continue;
            }
            // Raised before the test against the function's length, so a number past the end still
            // blocks smaller ones after it. In a function of 10 instructions, the comments 3, 40,
            // 5 give one finding for 40 as past the end and one for 5 as coming after 40.
            highest = c.index;
            highest_line = c.line;
            if (static_cast<std::uint32_t>(c.index) > count) {
                ctx.add(check_code::comment_past_end, c.line, 0,
                        "the function at " + position_text(fn.start) + " has " +
                            plural(count, "instruction", "instructions") + " (+1 to +" +
                            std::to_string(count) + "): ostrak never shows comment " +
                            std::to_string(c.index));
                continue;
            }
            std::string_view text;
            if (!model.comment_text(c, text)) {
                ctx.add(check_code::comment_separator, c.line, 0,
                        "no blank on the line: ostrak shows no comment for instruction +" +
                            std::to_string(c.index) + "; write the number, a blank and the text");
                continue;
            }
            std::int32_t number = 0;
            std::size_t digits_end = 0;
            // The line is read again for the place where its digits end, which tells apart the two
            // ways of separating number and text wrongly. The comment does show on these lines,
            // but not as it was written, so neither branch skips the length test below.
            read_line_number(line, number, digits_end);
            if (!line.empty() && line[0] == ' ') {
                ctx.add(check_code::comment_indented, c.line, 0,
                        "a blank before the number: ostrak takes everything after the first "
                        "blank as the comment, so instruction +" +
                            std::to_string(c.index) + " shows " + quote(text, 40) +
                            ", number and all; remove the blank");
            } else if (digits_end > 0 && digits_end < line.size() && line[digits_end] != ' ') {
                // What stands between the digits and the first blank is the part the listing
                // drops. For "3:load x" the digits end at 1 and the blank is at 5 + 1 = 6, so
                // ":load" is reported as lost and "x" as shown.
                const std::size_t blank = line.find(' ', digits_end);
                std::string_view lost = line.substr(digits_end, blank - digits_end);
                while (!lost.empty() && is_scan_space(lost.front()))
                    lost.remove_prefix(1);
                ctx.add(check_code::comment_separator, c.line, digits_end,
                        std::string(line[digits_end] == '\t' ? "a tab" : "no blank") +
                            " after the number: ostrak takes the text after the first blank, so "
                            "instruction +" +
                            std::to_string(c.index) + " shows " + quote(text, 40) + " and " +
                            quote(lost, 40) + " is lost; put a blank after the number");
            }
            if (text.size() > comment_text::capacity) {
                ctx.add(check_code::long_text, c.line, 0,
                        "the comment has " + std::to_string(text.size()) +
                            " characters: the listing shows its first " +
                            std::to_string(comment_text::capacity));
            }
        }
    }
}

// Which descriptions the JMP and JSR lines show: each tries its target,
// then two and one positions before it.
void find_description_uses(check_context& ctx) {
    for (const code_reference& r : ctx.result.code_references) {
        if (r.kind != FLOW_CALL && r.kind != FLOW_JUMP) continue;
        // A line that shows its own comment shows no description, so it is not counted as a use.
        // The test for a negative target comes first and also keeps such references out of the
        // lookups below.
        if (r.target < 0 || ctx.comment_shown[static_cast<std::size_t>(r.source)]) continue;
        // The order decides which description wins: for target 04012 the tries are 04012, 04010,
        // 04011. The loop stops at the first one found, so a reference counts for one description
        // at most, filed under the position where it was found and not under the target.
        for (std::int32_t t : {r.target, r.target - 2, r.target - 1}) {
            std::string_view text;
            if (!is_image_position(t) || !ctx.model.find_description(t, text)) continue;
            // The entry is created only after a description has been found. Its mere presence
            // therefore means that at least one line shows the description, and
            // shows_description_of() relies on this when it tests for the key alone.
            check_context::description_use& use = ctx.description_uses[t];
            if (use.calls++ == 0) use.first_source = r.source;
            break;
        }
    }
}

// True when the description calls show for `position` is the one in block
// `b`.
bool shows_description_of(const check_context& ctx, const block_facts& facts, std::size_t b) {
    // Uses are recorded by position, and several blocks can name one position. The use belongs to
    // this block only if its header is the first line naming the position and its body has a
    // description; without both tests a later block would be credited with the earlier one's text.
    const stored_block& block = ctx.model.blocks()[b];
    auto first = facts.first_header.find(block.position);
    if (first == facts.first_header.end() || first->second != block.header) return false;
    return facts.description_line[b] != NO_LINE && ctx.description_uses.count(block.position) != 0;
}

// A header whose five digits are the listing's address of a function (a
// bank digit in front of a window address) where its image position
// belongs: told, with the header the listing prints for it. False when the
// digits name no function that way.
bool report_listing_address(check_context& ctx, std::uint32_t line, std::uint32_t function_crc,
                            std::uint32_t digits, std::size_t column) {
    // The digits are split into the bank, above the low 16 bits, and the address: 34010 gives bank
    // 3 and address 4010. Values below 10000 have no bank digit in front, so they are turned down
    // and left to the caller's other explanations.
    const std::uint32_t listed_bank = digits >> 16;
    const auto listed_address = static_cast<std::uint16_t>(digits & 0xFFFF);
    if (digits < 0x10000 || listed_bank > 10 || !in_bank_window(listed_address)) return false;
    const int meant = bankaddr2position_quiet(listed_bank, listed_address);
    // The converted position is checked against the image before the lookup. A null result, from
    // either test, makes the function return false with nothing reported, and the caller goes on;
    // after true the caller must stop, or the block would get a second finding.
    const function_info* f = is_image_position(meant) ? ctx.function_at(meant) : nullptr;
    if (f == nullptr) return false;
    std::string text = "the listing address " +
                       address_text(static_cast<std::uint8_t>(listed_bank), listed_address) +
                       " is bank " + std::to_string(listed_bank) + ", address " +
                       hex_number(listed_address) + ": its image position is " +
                       position_text(meant) + "; ostrak finds no function at position " +
                       position_text(static_cast<std::int32_t>(digits)) +
                       " and never uses this block";
    // The header is offered as a correction only when the signature agrees and the function has no
    // block yet. Otherwise it is merely stated: with another signature the block may describe
    // other code, and with a block already in place the corrected header would make a duplicate.
    if (f->function_crc == function_crc && f->block == nullptr)
        text += "; did you mean " + header_quote(header_text_of(f->function_crc, meant)) + "?";
    else
        text += "; the function there has the header " +
                header_quote(header_text_of(f->function_crc, meant));
    ctx.add(check_code::listing_address_header, line, column, std::move(text));
    return true;
}

// Explains why no function uses a block, trying the causes from the most specific to the most
// general. Every branch that reports returns at once, so a block gets exactly one finding here. It
// needs description_uses filled, and expects a block whose function_of entry is -1.
void check_unused_block(check_context& ctx, const block_facts& facts, std::size_t b) {
    const annotation_model& model = ctx.model;
    const analysis_result& result = ctx.result;
    const stored_block& block = model.blocks()[b];
    const std::int32_t position = block.position;
    const std::size_t crc_column = FUNCTION_HEADER_LEAD.size();
    // The signature takes eight characters and the separator one, so the position begins nine
    // columns after the signature.
    const std::size_t position_column = crc_column + 9;
    const std::size_t comments =
        static_cast<std::size_t>(model.comments_end(block) - model.comments_begin(block));

    // A start where no code is explored (the position after a return, where
    // the listing dumps data under a template, signed 00000000 when no code
    // follows) holds no function whose signature the block could name.
    const function_info* at = ctx.function_at(position);
    const bool no_code = at != nullptr && !starts_with_code(result, *at);
    // A start without code is treated as no function at all, so its signature is never compared
    // with the block's. The flag is kept for the end of the chain, where such a place gets its own
    // wording.
    if (const function_info* f = no_code ? nullptr : at) {
        const std::string now = signature_text(f->function_crc);
        std::string text = "this function's signature is now " + now + ": the block names " +
                           signature_text(block.function_crc);
        // No function has this block, so one found here is a different block, with the signature
        // the function has now. The advice to renew the header is left out in that case, since
        // following it would produce two blocks with the same header.
        if (f->block != nullptr) {
            text += "; the block at line " + std::to_string(f->block->header + 1) +
                    " has the current signature, so ostrak never uses this one";
        } else {
            text += ", so ostrak prints a fresh template in its place";
            if (comments > 0)
                text +=
                    " and uses none of its " + plural(comments, "line comment", "line comments");
            if (shows_description_of(ctx, facts, b))
                text += "; calls still show its description, found by position alone";
            const std::uint32_t count = f->end_instruction - f->first_instruction;
            std::int32_t highest = 0;
            for (const line_comment* c = model.comments_begin(block);
                 c != model.comments_end(block); ++c)
                highest = std::max(highest, c->index);
            // A number beyond the function's length is a sign that the code became shorter, so
            // renewing the signature alone would leave comments unshown. With comments up to +24
            // and 20 instructions the message gives both figures; without comments, highest stays
            // 0 and nothing is added.
            if (static_cast<std::uint32_t>(highest) > count)
                text += "; its comments go up to +" + std::to_string(highest) +
                        ", the function now has " + plural(count, "instruction", "instructions");
            text += "; once the block fits the code again, put " + now + " in its header";
        }
        ctx.add(check_code::stale_signature, block.header, crc_column, std::move(text));
        return;
    }

    // Tried after the lookup at the position itself, because digits such as 14010 are a valid
    // image position and can also be split into bank 1 and address 4010. A function that really
    // starts there takes precedence over this second reading.
    if (report_listing_address(ctx, block.header, block.function_crc,
                               static_cast<std::uint32_t>(position), position_column))
        return;

    const std::string where = what_is_at(ctx, position);
    auto same = facts.by_function_crc.find(block.function_crc);
    // The signature points to a new place only if a single function has it. With two or more,
    // there is no telling which of them the block was written for, and the later explanations
    // apply.
    if (same != facts.by_function_crc.end() && same->second.second == 1) {
        const function_info& g = result.functions[static_cast<std::size_t>(same->second.first)];
        // A start where no code is explored signs none of its own.
        if (g.block == nullptr && starts_with_code(result, g)) {
            ctx.add(check_code::moved_function, block.header, position_column,
                    "no function starts at " + position_text(position) + " (" + where +
                        "), but the function at " + position_text(g.start) +
                        " has this signature: did its code move? ostrak never uses this block; "
                        "its header would be " +
                        header_quote(header_text_of(g.function_crc, g.start)));
            return;
        }
    }

    auto use = ctx.description_uses.find(position);
    // The second test matters when several blocks name the position: the use recorded there may
    // come from an earlier block. The entry itself is needed as well, to name a line that shows
    // the description.
    if (use != ctx.description_uses.end() && shows_description_of(ctx, facts, b)) {
        ctx.add(check_code::block_not_function, block.header, position_column,
                "no function starts at " + position_text(position) + " (" + where +
                    "): ostrak prints this block nowhere and uses none of its line comments; "
                    "only its description is shown, on " +
                    calls_text(ctx, use->second));
        return;
    }
    // Comes after the description test because calls may show a description even for a place where
    // no code is explored; saying that the block has no effect at all would then be wrong.
    if (no_code) {
        ctx.add(check_code::orphan_block, block.header, position_column,
                "no code is explored at " + position_text(position) +
                    ": the listing shows data there, after a fresh template, and never prints "
                    "this block nor uses its " +
                    plural(comments, "line comment", "line comments") +
                    "; if code belongs there, an entry line for it, or the call that led there, "
                    "is missing or misspelt");
        return;
    }
    ctx.add(check_code::orphan_block, block.header, position_column,
            "no function starts at " + position_text(position) + " (" + where +
                "): ostrak never prints this block nor uses its line comments; copy the header "
                "of the function from the listing");
}

// Reports a block with no closing line before the next header or the end of the file. The wording
// depends on whether a function uses the block, since only then do the surplus lines end up in the
// listing.
void check_unclosed(check_context& ctx, const block_facts& facts, std::size_t b) {
    const annotation_model& model = ctx.model;
    const stored_block& block = model.blocks()[b];
    const auto count = static_cast<std::uint32_t>(model.file().line_count());
    const std::uint32_t next = next_brace(facts, block.header, count);
    const std::uint32_t closing = block.closed ? block.end - 1 : count;
    if (block.closed && closing < next) return;
    const bool used = facts.function_of[b] >= 0;
    std::string text;
    if (!block.closed) {
        text = used ? "no closing line: ostrak copies every line from here to the end of the file "
                      "into the listing, and the function has no line comments"
                    : "no closing line before the end of the file";
    } else if (used) {
        text = "no closing line before the next block at line " + std::to_string(next + 1) +
               ": ostrak copies this block and the next, through the closing line at line " +
               std::to_string(closing + 1) +
               ", and takes the line comments after that as this function's";
    } else {
        text = "no closing line before the next block at line " + std::to_string(next + 1) +
               "; the closing line at line " + std::to_string(closing + 1) + " ends both";
    }
    text += "; end the block with " + quote(without_line_feed(CLOSING_LINE));
    finding& f = ctx.add(check_code::unclosed_block, block.header, 0, std::move(text));
    // Looks for the line that was probably meant to close the block and notes the first one. The
    // search stops at the end of this body, so a similar line in the following block is not taken
    // for this one's.
    for (std::uint32_t i = block.header + 1; i < facts.body_end[b]; ++i) {
        if (is_near_closing_line(model.file().line(i))) {
            check_context::note(f, i, 0,
                                "this line is no closing line: the third character must be '}'");
            break;
        }
    }
}

// Checks the description lines of one block. Without a description it looks for a line that nearly
// is one; with one it checks the length and looks for further ones. A near miss beside a proper
// description is therefore not reported.
void check_body(check_context& ctx, const block_facts& facts, std::size_t b) {
    const annotation_model& model = ctx.model;
    const stored_block& block = model.blocks()[b];
    auto first = facts.first_header.find(block.position);
    // Only the first header of a position is read for a description.
    if (first == facts.first_header.end() || first->second != block.header) return;
    const std::uint32_t description = facts.description_line[b];
    if (description == NO_LINE) {
        for (std::uint32_t i = block.header + 1; i < facts.body_end[b]; ++i) {
            std::string_view text;
            const std::string_view line = ctx.line(i);
            if (!is_near_description(line, text)) continue;
            // The suggestion puts the text that is_near_description() hands back after the four
            // characters a description begins with. One finding is enough, as the first line put
            // right becomes the description.
            ctx.add(check_code::misplaced_description, i, 0,
                    quote(line) +
                        " is no description line (';' must be the fourth character): ostrak "
                        "finds no description in this block; did you mean " +
                        quote("** ;" + std::string(text)) + "?");
            break;
        }
        return;
    }
    // The semicolon is the fourth character, at column 3, so the text begins at column 4. The
    // length is measured without this lead, as calls show the text alone.
    const std::string_view text = ctx.line(description).substr(4);
    if (text.size() > comment_text::capacity)
        ctx.add(check_code::long_text, description, 0,
                "the description has " + std::to_string(text.size()) +
                    " characters: JMP and JSR lines show its first " +
                    std::to_string(comment_text::capacity));
    for (std::uint32_t i = description + 1; i < facts.body_end[b]; ++i) {
        if (!is_description_line(model.file().line(i))) continue;
        finding& f = ctx.add(check_code::second_description, i, 3,
                             "a second description line: ostrak shows the first one only; "
                             "join them, or make this one plain text (no ';' as the fourth "
                             "character)");
        check_context::note(f, description, 3, "the description that is shown");
    }
}

// Reports a description hidden by an earlier line that names the same position. This happens, for
// example, when a block with an old signature stands above the current one: the function takes its
// block by signature and position, but calls find the description by position alone.
void check_shadowed_description(check_context& ctx, const block_facts& facts, std::size_t b) {
    const stored_block& block = ctx.model.blocks()[b];
    auto first = facts.first_header.find(block.position);
    if (first == facts.first_header.end() || first->second == block.header) return;
    // A block without a description has nothing to be hidden, so the earlier one does no harm to
    // it.
    if (facts.description_line[b] == NO_LINE) return;
    const std::uint32_t earlier = first->second;
    std::string_view shown;
    std::uint32_t shown_line = 0;
    std::string text;
    // The lookup tells the two cases apart: either calls show the earlier text in place of this
    // one, or the earlier block has no description and hides this one all the same, because the
    // search does not go on to later blocks.
    if (ctx.model.find_description(block.position, shown, &shown_line)) {
        text = "calls to this function show the description of the earlier block for " +
               position_text(block.position) + " (line " + std::to_string(earlier + 1) + "), " +
               quote(shown, 50) +
               ", not this one: descriptions are found by the first block that names the "
               "position; remove the earlier block, or move this one above it";
    } else {
        text = "ostrak reads no description from this block: only the earlier block for " +
               position_text(block.position) + " (line " + std::to_string(earlier + 1) +
               "), which has none, is read for descriptions; remove it, or move this block "
               "above it";
    }
    finding& f =
        ctx.add(check_code::shadowed_description, facts.description_line[b], 3, std::move(text));
    check_context::note(f, earlier, 0, "the earlier block for " + position_text(block.position));
}

// Description lines in the line comments after a block: descriptions are
// read inside blocks only.
void check_sections(check_context& ctx) {
    const annotation_model& model = ctx.model;
    // The first section is left out, here and in check_section_breaks(), because both messages
    // speak of a block above the lines, which the sections from index 1 on have.
    for (std::size_t s = 1; s < model.sections().size(); ++s) {
        const comment_section& section = model.sections()[s];
        for (std::uint32_t i = section.first_line; i < section.end_line; ++i) {
            const std::string_view line = ctx.line(i);
            std::string_view text;
            const bool description = line.substr(0, 2) == "**" &&
                                     (is_description_line(line) || is_near_description(line, text));
            if (!description) continue;
            // The section's first line counts from 0 and is printed without adding one. That makes
            // it the number, counted from 1, of the line just above the section: if the section
            // begins at index 42, the message says 42, which is the closing line.
            ctx.add(check_code::description_after_block, i, 0,
                    quote(line) +
                        " stands after the block's closing line: ostrak reads descriptions only "
                        "inside the block, so calls show nothing from it; move it above line " +
                        std::to_string(section.first_line));
        }
    }
}

// A line beginning with "**{" that is no header, nor meant as one, among the
// line comments after a block: it ends them as every such line does, and
// the comments after it belong to no block.
void check_section_breaks(check_context& ctx, const block_facts& facts) {
    const annotation_model& model = ctx.model;
    const auto count = static_cast<std::uint32_t>(model.file().line_count());
    for (std::size_t s = 1; s < model.sections().size(); ++s) {
        const std::uint32_t end = model.sections()[s].end_line;
        // A section that runs to the end of the file was cut by nothing, and one that ends at a
        // line in brace_lines was ended by a header or an attempt at one, which other checks deal
        // with. What remains is a line that merely begins like a header.
        if (end >= count ||
            std::binary_search(facts.brace_lines.begin(), facts.brace_lines.end(), end))
            continue;
        const std::uint32_t next = next_brace(facts, end, count);
        std::size_t lost = 0;
        std::uint32_t first_lost = 0;
        for (std::uint32_t i = end + 1; i < next; ++i) {
            const std::string_view line = ctx.line(i);
            std::int32_t number = 0;
            std::size_t digits_end = 0;
            if (!read_line_number(line, number, digits_end)) continue;
            if (lost++ == 0) first_lost = i;
        }
        // Without numbered lines after it, the line takes no comment away and is left alone as
        // ordinary text.
        if (lost == 0) continue;
        ctx.add(check_code::comments_cut, end, 0,
                quote(ctx.line(end)) +
                    " ends the line comments of the block above, as every line beginning with "
                    "'**{' does: ostrak never shows the " +
                    plural(lost, "line comment", "line comments") + " after it (line " +
                    std::to_string(first_lost + 1) + (lost > 1 ? " on" : "") +
                    "); remove the line, or begin it otherwise");
    }
}

// Lines beginning with "**{" that are no header as the listing prints it.
void check_malformed_headers(check_context& ctx, const block_facts& facts) {
    for (std::uint32_t i : facts.brace_lines) {
        const std::string_view raw = ctx.model.file().line(i);
        header_line header = read_header_line(raw);
        // brace_lines holds the good headers as well, so those with the full form and a position
        // inside the image are passed over first. The rest fall into three groups: no line feed, a
        // position beyond the image, or a difference in form.
        if (header.composed && is_image_position(header.position)) continue;
        near_header near = read_near_header(raw);
        if (!near.read) continue;
        const std::string_view line = ctx.line(i);
        std::string text;
        std::size_t column = near.difference_column;
        // An empty difference means the visible characters have the right form, so the trouble
        // lies in the missing line feed or in the position. These cases are settled inside this
        // branch and never reach the message on form below.
        if (near.difference.empty()) {
            if (!header.composed && (raw.empty() || raw.back() != '\n')) {
                // The form exactly, but on the last line, without a line feed.
                const auto position = static_cast<std::int32_t>(near.position);
                const function_info* f =
                    is_image_position(position) ? ctx.function_at(position) : nullptr;
                text = header_quote(line) +
                       " is the file's last line and has no line feed: ostrak finds a header "
                       "only with its line feed, so it never copies this block";
                if (f != nullptr && f->block == nullptr)
                    text += ", and the function at " + position_text(position) +
                            " gets a fresh template";
                text += "; end the file with a line feed";
                // The column is the length of the line, which marks the spot just after its last
                // character, where the line feed is missing.
                ctx.add(check_code::malformed_header, i, line.size(), std::move(text));
                continue;
            }
            if (header.composed) {
                // Beyond the image: the listing address of a function in
                // banks 2 to 10.
                if (report_listing_address(ctx, i, near.function_crc, near.position,
                                           near.position_column))
                    continue;
                text = header_quote(line) + " names position " + hex_number(near.position) +
                       ", beyond the image (positions 0 to 1FFFF): ostrak never uses this block";
                // Five digits of a listing address: a bank, then a window
                // address.
                const std::uint32_t bank = near.position >> 16;
                const auto address = static_cast<std::uint16_t>(near.position & 0xFFFF);
                const int meant = bankaddr2position_quiet(bank, address);
                // Reached when the listing address led to no function, so no header can be
                // suggested. If the digits still convert to a place in the image, that position is
                // given as a hint; for 34010 the bank is 3 and the address 4010.
                if (bank <= 10 && in_bank_window(address) && is_image_position(meant))
                    text += "; the listing address " +
                            address_text(static_cast<std::uint8_t>(bank), address) +
                            " is image position " + position_text(meant);
                ctx.add(check_code::malformed_header, i, near.position_column, std::move(text));
            }
            continue;
        }
        text = header_quote(line) + " is no header as the listing prints it (" + near.difference +
               "): ostrak never copies this block";
        const auto position = static_cast<std::int32_t>(near.position);
        const function_info* f = is_image_position(position) ? ctx.function_at(position) : nullptr;
        // The lookup goes by position alone, so the suggested header has the function's present
        // signature even if the line has another. With no function at that position there is
        // nothing to suggest, and the message sends the reader to the listing.
        if (f != nullptr) {
            if (f->block == nullptr)
                text +=
                    ", and the function at " + position_text(position) + " gets a fresh template";
            text +=
                "; did you mean " + header_quote(header_text_of(f->function_crc, position)) + "?";
            // The signature is called changed only if the line has all eight digits of one and a
            // single character before the position: with columns 4 and 13, 4 + 8 equals 13 - 1.
            // With a digit missing or added, the difference may be a mere slip in typing.
            if (f->function_crc != near.function_crc &&
                near.crc_column + 8 == near.position_column - 1) {
                text +=
                    " (the function's signature is now " + signature_text(f->function_crc) + ")";
            }
        } else {
            text += "; copy the header line from the listing";
        }
        ctx.add(check_code::malformed_header, i, column, std::move(text));
    }
}

}  // namespace

// The order of the first calls matters. gather() fills the facts the others read, check_comments()
// marks the lines that show a comment, and find_description_uses() needs those marks to record
// which descriptions are shown, which check_unused_block() in turn depends on.
void check_blocks(check_context& ctx) {
    block_facts facts;
    gather(ctx, facts);
    check_comments(ctx);
    find_description_uses(ctx);
    check_malformed_headers(ctx, facts);

    const std::vector<stored_block>& blocks = ctx.model.blocks();
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        const stored_block& block = blocks[b];
        // Done before duplicates are set aside, since a missing closing line affects the lines
        // that follow whichever block it belongs to.
        check_unclosed(ctx, facts, b);
        if (!block.first) {
            const stored_block* used = ctx.model.find_block(block.function_crc, block.position);
            finding& f = ctx.add(check_code::duplicate_block, block.header, 0,
                                 "a second block with the same header: ostrak copies the first "
                                 "one only, and never uses this one nor its line comments; merge "
                                 "the two");
            if (used != nullptr)
                check_context::note(f, used->header, 0, "the first block with this header");
            // A duplicate gets no further checks: it has no function of its own, so
            // check_unused_block() would add a second and misleading reason for the same block.
            continue;
        }
        check_body(ctx, facts, b);
        // A block with a function can still have its description hidden by an earlier one. A block
        // without a function needs the reason why, and a hidden description is not reported for
        // it, as the block itself has to be put right first.
        if (facts.function_of[b] >= 0) {
            check_shadowed_description(ctx, facts, b);
        } else {
            check_unused_block(ctx, facts, b);
        }
    }
    check_sections(ctx);
    check_section_breaks(ctx, facts);
}

}  // namespace ostrak
