// FIRMWARE.COMMENTS parsed once into what every reader of it needs: the
// directives of the preamble, the symbol definitions, the stored function
// blocks with their line comments, and the descriptions, each with the line
// it stands on. The rules by which the program reads the file are applied
// here, as the model is built, so every answer is the one a reading of the
// file from its first line would give:
//
//   - directives count up to the first line that begins with "**{--", and
//     symbol definitions up to the first line that begins with "**{";
//   - a stored block is found by its header line, exactly as the listing
//     composes it; of equal headers the first in the file counts; a block
//     runs through the first line whose third character is "}";
//   - a function's line comments follow its block, up to the next line that
//     begins with "**{", and are read forward only: a comment whose number
//     is not greater than that of every comment line before it, or below 1,
//     is passed over;
//   - a description is the rest of the first line with ";" as its fourth
//     character, from the header on and before the block's closing line, of
//     the first header that names the position (signature not compared).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "annotations/annotation_file.h"
#include "annotations/symbols.h"

namespace ostrak {

// A line that ends a block: "}" is its third character.
inline bool is_closing_line(std::string_view line) {
    return line_char(line, 2) == '}';
}
// A description line: ";" is its fourth character.
inline bool is_description_line(std::string_view line) {
    return line_char(line, 3) == ';';
}

// One line of the preamble that takes effect at start-up.
struct directive {
    enum class kind : std::uint8_t {
        entry,   // values: address (as read), bank code (low 8 bits of the number)
        memcpy,  // values: destination, source, count (as read)
        poke,    // values: position, value (as read)
    };
    kind what;
    std::uint32_t line;  // counted from 0
    std::uint32_t values[3];
};

// The directive `line` holds, tried against every pattern in order, as the
// seeding pass reads it wherever it stands; false when it holds none. No
// line matches two patterns. `index` is the line's number, for `found`.
bool read_directive(std::string_view line, std::uint32_t index, directive& found);

// One line after a block's closing line that begins with a number. A
// well-annotated file has tens of thousands: they are kept small, their
// texts left in the file (annotation_model::comment_text).
struct line_comment {
    // Its line; a file read whole has fewer than 2^28 lines.
    std::uint32_t line : 31;
    // The forward-only rule, applied as the model is built: the number is at
    // least 1 and above those of all comment lines before it in its section.
    std::uint32_t used : 1;
    std::int32_t index;  // the number it begins with
};
static_assert(sizeof(line_comment) == 8);

// The line comments that follow one or more blocks: from the line after the
// closing line up to the next line that begins with "**{" (or the end of
// the file).
struct comment_section {
    std::uint32_t first_line;
    std::uint32_t end_line;
    std::uint32_t first_comment;  // into annotation_model::comments
    std::uint32_t end_comment;
};

// A header line exactly as the listing composes it, for an image position,
// and the block it begins.
struct stored_block {
    std::uint32_t header;        // its line
    std::uint32_t end;           // the line after its closing line, or the line count
    std::uint32_t function_crc;  // the signature its header names
    std::int32_t position;       // the image position its header names
    bool closed;                 // false: no closing line follows it
    bool first;                  // the first header of its (signature, position): the one used
    std::uint32_t section;       // its line comments: into annotation_model::sections
};

// A set of image positions that also numbers them: the k-th position of the
// set in ascending order has number k. A bit per position, and per 64
// positions the count of set bits before them, so both questions take a
// few instructions and a few cache lines.
class position_set {
  public:
    // From the positions in ascending order, each once.
    void assign(const std::vector<std::uint32_t>& positions);
    // True when `position` is in the set; `number` then holds its number.
    bool find(int position, std::uint32_t& number) const;

  private:
    std::vector<std::uint64_t> bits_;
    std::vector<std::uint32_t> before_;
};

class annotation_model {
  public:
    // No file: every reader finds nothing.
    annotation_model() = default;
    annotation_model(annotation_model&&) = default;
    annotation_model& operator=(annotation_model&&) = default;

    // Takes the file's bytes as they are stored and builds the model.
    void load(file_bytes bytes);
    void load(std::string_view text) { load(file_bytes::copy_of(text)); }

    bool present() const { return file_.present(); }
    const annotation_file& file() const { return file_; }

    const std::vector<directive>& directives() const { return directives_; }
    const std::vector<symbol_definition>& definitions() const { return definitions_; }
    const symbol_index& symbols() const { return symbols_; }
    const std::vector<stored_block>& blocks() const { return blocks_; }
    const std::vector<comment_section>& sections() const { return sections_; }
    const std::vector<line_comment>& comments() const { return comments_; }

    // The block whose header is (`function_crc`, `position`), or null.
    const stored_block* find_block(std::uint32_t function_crc, int position) const;
    // The description for `position` (the rest of its description line,
    // without the line feed), or false when it has none. `line`, when given,
    // receives the line it stands on.
    bool find_description(int position, std::string_view& text,
                          std::uint32_t* line = nullptr) const;
    // A line comment's text: everything after the first space of its line,
    // without the line feed. False when the line holds no space (a tab does
    // not count): the comment then has no text.
    bool comment_text(const line_comment& comment, std::string_view& text) const;
    // Whether the listing can use a comment: its number must be at least 1
    // and above the numbers of all comment lines before it that follow the
    // same block (line comments are read forward only). `first` is the
    // block's comments_begin; the answer was settled as the model was built.
    static bool comment_used(const line_comment* first, const line_comment* comment);
    // The line comments of a block, in file order.
    const line_comment* comments_begin(const stored_block& block) const {
        return comments_.data() + sections_[block.section].first_comment;
    }
    const line_comment* comments_end(const stored_block& block) const {
        return comments_.data() + sections_[block.section].end_comment;
    }

  private:
    void read_preamble();
    void read_blocks();

    annotation_file file_;
    std::vector<directive> directives_;
    std::vector<symbol_definition> definitions_;
    symbol_index symbols_;
    std::vector<stored_block> blocks_;
    std::vector<comment_section> sections_;
    std::vector<line_comment> comments_;

    // The first block of each (position, signature), sorted by position then
    // signature; those of the k-th position of `block_positions_` are
    // block_order_[block_first_[k]] to block_order_[block_first_[k + 1] - 1].
    // The listing asks for the positions in ascending order, so it walks
    // these arrays front to back.
    struct keyed_block {
        std::uint32_t function_crc;
        std::uint32_t block;  // into blocks_
    };
    position_set block_positions_;
    std::vector<std::uint32_t> block_first_;
    std::vector<keyed_block> block_order_;
    // The descriptions of the first blocks whose headers name each position,
    // copied together in position order: jumps and calls all over the
    // listing ask for them, and the copy keeps them in a few cache lines
    // instead of spread over the whole file. The k-th position of
    // `description_positions_` has the text from description_starts_[k] to
    // description_starts_[k + 1].
    position_set description_positions_;
    std::vector<std::uint32_t> description_starts_;
    std::vector<std::uint32_t> description_lines_;
    std::string description_texts_;
};

}  // namespace ostrak
