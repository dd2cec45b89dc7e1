// ostrak: reads FIRMWARE.BIN and FIRMWARE.COMMENTS from the current
// directory and prints the annotated listing to standard output. Arguments
// are ignored.
#include <cstdio>

#include "driver/driver.h"
#include "driver/output_sink.h"
#include "driver/run_inputs.h"

int main() {
    ostrak::directory_inputs inputs(".");
    int status;
    {
        ostrak::stream_sink out(stdout);
        status = ostrak::run_program(inputs, out);
    }
    std::fflush(stdout);
    return status;
}
