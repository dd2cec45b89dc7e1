// ostrak: reads FIRMWARE.BIN and FIRMWARE.COMMENTS from the current
// directory and prints the annotated listing to standard output. Arguments
// are ignored.
//
// A listing that cannot be written whole (a full disk, a closed standard
// output) is never reported as success: the run stops writing, says why on
// standard error and exits with -1.
#include <unistd.h>

#include "presentation/driver.h"
#include "support/output_sink.h"
#include "support/run_inputs.h"

int main() {
    ostrak::directory_inputs inputs(".");
    ostrak::descriptor_sink out(STDOUT_FILENO);
    ostrak::descriptor_sink errors(STDERR_FILENO);
    const int status = ostrak::run_program(inputs, out, {}, &errors);
    return ostrak::finish_run(status, out, errors);
}
