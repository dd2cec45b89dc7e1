#include "presentation/driver.h"

#include <cstring>
#include <string>

#include "analysis/analysis.h"
#include "presentation/listing.h"
#include "presentation/listing_context.h"

namespace ostrak {

namespace {

// Hands on `out` as far as it goes, then `errors`: a terminal that shows
// both then shows them in order. When `out` is lost there, `errors` keeps
// its text for the end of the run.
void flush_in_order(output_sink& out, output_sink& errors) {
    out.flush();
    errors.flush();
}

// The program's messages: in the listing where they arise, and the few
// that must be seen whatever becomes of the listing on `errors` as well.
class program_messages final : public diagnostics {
  public:
    program_messages(output_sink& out, output_sink* errors) : out_(out), errors_(errors) {}
    void report(const message& m) override {
        const bool on_errors =
            errors_ != nullptr && (m.kind == message_kind::annotations_unreadable ||
                                   m.kind == message_kind::annotations_cut);
        if (on_errors) {
            errors_->write("ostrak: ");
            errors_->write(m.text);
        }
        if (listing_shows(m.kind)) out_.write(m.text);
        if (on_errors) flush_in_order(out_, *errors_);
    }

  private:
    output_sink& out_;
    output_sink* errors_;
};

}  // namespace

void print_title(output_sink& out) {
    out.write("ostrak - Disassembler for vautomation's V8 microRISC processor\n");
    out.write("        also known as the ARCcore ARClite processor\n");
}

void print_allocation_line(output_sink& out) {
    out.printf("        Successfully allocated %d KB\n", 8832);
}

void print_image_line(output_sink& out, std::uint32_t image_crc) {
    out.printf("        Size = 0x%X bytes, CRC = %08X\n\n", IMAGE_SIZE, image_crc);
}

bool listing_shows(message_kind kind) {
    return kind != message_kind::annotations_unreadable;
}

namespace {

// Runs the program into `out`, which stops the run by throwing output_lost
// when it fails.
int run_until_lost(run_inputs& inputs, output_sink& out, const block_allocator& allocator,
                   output_sink* errors) {
    program_messages messages(out, errors);
    print_title(out);

    analysis_result result;
    switch (allocate_analysis(result, allocator)) {
        case allocation_failure::image:
            out.printf("unable to allocate %d KB to emulate processor memory", 128);
            return -1;
        case allocation_failure::state_table:
            out.printf("unable to allocate %d KB to emulate processor states", 8704);
            return -1;
        case allocation_failure::none:
            break;
    }
    print_allocation_line(out);

    // A file that fails to read after its open is as good as one that
    // cannot be opened; only the reason is new, and goes to `errors`.
    firmware_read firmware = load_firmware(inputs, result);
    if (!firmware.opened || firmware.error != 0) {
        if (errors != nullptr && firmware.error != 0) {
            errors->write("ostrak: cannot read FIRMWARE.BIN: ");
            errors->write(std::strerror(firmware.error));
            errors->write("\n");
        }
        out.write("Could not find FIRMWARE.BIN\n");
        if (errors != nullptr && firmware.error != 0) flush_in_order(out, *errors);
        return -1;
    }
    print_image_line(out, result.image_crc);

    annotation_model model;
    load_annotations(inputs, model, &messages);
    // The listing reads the state table alone.
    analyze(model, result, &messages, {false, false});

    listing_context ctx(out, &messages, model, result.image(), result.table());
    print_listing(ctx);
    return 0;
}

}  // namespace

int run_program(run_inputs& inputs, output_sink& out, const block_allocator& allocator,
                output_sink* errors) {
    // Whatever comes after a block that could not be written is lost too:
    // the run stops at the first one.
    struct stopping {
        output_sink& out;
        explicit stopping(output_sink& sink) : out(sink) { out.stop_on_failure(true); }
        ~stopping() { out.stop_on_failure(false); }
    } stop(out);
    try {
        return run_until_lost(inputs, out, allocator, errors);
    } catch (const output_lost&) {
        return -1;
    }
}

int finish_run(int status, output_sink& out, output_sink& errors) {
    return finish_output(out, errors, "ostrak: cannot write the listing") ? status : -1;
}

}  // namespace ostrak
