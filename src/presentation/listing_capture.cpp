/*
 * Runs the listing into a string and notes where each piece starts in it. The observer, the
 * message receiver and the listing context share one sink, so text and messages land in printing
 * order and the sink's size is always the offset of what comes next.
 */
#include "presentation/listing_capture.h"

#include "presentation/driver.h"
#include "presentation/listing_context.h"
#include "support/output_sink.h"

namespace ostrak {

namespace {

// Everything goes to one string; each piece's offset is taken before its
// text is written.
class capture_observer final : public listing_observer {
  public:
    capture_observer(string_sink& sink, captured_listing& capture)
        : sink_(sink), capture_(capture) {}
    void begin(listing_piece piece, int position, int end, int index) override {
        // The size before the piece's text is its offset, so warnings from decoding an instruction
        // belong to that instruction's piece.
        capture_.pieces.push_back({piece, position, end, index, sink_.text().size()});
    }

  private:
    string_sink& sink_;
    captured_listing& capture_;
};

// The messages that arise while the listing is printed, in place.
class listing_messages final : public diagnostics {
  public:
    explicit listing_messages(output_sink& out) : out_(out) {}
    void report(const message& m) override {
        if (listing_shows(m.kind)) out_.write(m.text);
    }

  private:
    output_sink& out_;
};

}  // namespace

captured_listing capture_listing(
    const loaded_run& run, const std::vector<collected_diagnostics::kept>& analysis_messages) {
    captured_listing capture;
    string_sink sink;
    print_title(sink);
    print_allocation_line(sink);
    print_image_line(sink, run.result.image_crc);
    for (const collected_diagnostics::kept& m : analysis_messages)
        if (listing_shows(m.kind)) sink.write(m.text);
    // Must be taken after the analysis messages and before print_listing, as it divides the two.
    capture.listing_offset = sink.text().size();

    listing_messages messages(sink);
    // The context keeps the addresses of the sink and the message receiver, so both are declared
    // before it and outlive it.
    listing_context ctx(sink, &messages, run.model, run.result.image(), run.result.table());
    capture_observer observer(sink, capture);
    print_listing(ctx, &observer);
    capture.text = sink.text();
    return capture;
}

}  // namespace ostrak
