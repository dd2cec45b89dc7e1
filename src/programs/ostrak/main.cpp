// ostrak: reads FIRMWARE.BIN and FIRMWARE.COMMENTS from the current
// directory and prints the annotated listing to standard output. Arguments
// are ignored.
//
// A listing that cannot be written whole (a full disk, a closed standard
// output) is never reported as success: the run stops writing, says why on
// standard error and exits with -1.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "presentation/driver.h"
#include "support/output_sink.h"
#include "support/run_inputs.h"

int main() {
    ostrak::directory_inputs inputs(".");
    ostrak::descriptor_sink out(STDOUT_FILENO);
    ostrak::descriptor_sink errors(STDERR_FILENO);
    int status = ostrak::run_program(inputs, out, {}, &errors);
    out.flush();
    if (out.failed()) {
        errors.write("ostrak: cannot write the listing: ");
        errors.write(std::strerror(out.error()));
        errors.write("\n");
        status = -1;
    } else if (::close(STDOUT_FILENO) != 0 && errno != EINTR) {
        // A file system that reports its errors only at the close.
        const int error = errno;
        errors.write("ostrak: cannot write the listing: ");
        errors.write(std::strerror(error));
        errors.write("\n");
        status = -1;
    }
    errors.flush();
    return status;
}
