#include "presentation/driver.h"

#include <cstring>
#include <string>

#include "analysis/analysis.h"
#include "presentation/listing.h"
#include "presentation/listing_context.h"

namespace ostrak {

namespace {

// The program's messages: in the listing where they arise, and the few
// that must be seen whatever becomes of the listing on `errors` as well.
class program_messages final : public diagnostics {
  public:
    program_messages(output_sink& out, output_sink* errors) : out_(out), errors_(errors) {}
    void report(const message& m) override {
        if (listing_shows(m.kind)) out_.write(m.text);
        if (errors_ != nullptr && (m.kind == message_kind::annotations_unreadable ||
                                   m.kind == message_kind::annotations_cut)) {
            errors_->write("ostrak: ");
            errors_->write(m.text);
        }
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

int run_program(run_inputs& inputs, output_sink& out, const block_allocator& allocator,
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

    firmware_read firmware = load_firmware(inputs, result);
    if (!firmware.opened || firmware.error != 0) {
        out.write("Could not find FIRMWARE.BIN\n");
        if (errors != nullptr) {
            errors->write("ostrak: cannot read FIRMWARE.BIN");
            if (firmware.error != 0) {
                errors->write(": ");
                errors->write(std::strerror(firmware.error));
            }
            errors->write("\n");
        }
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

}  // namespace ostrak
