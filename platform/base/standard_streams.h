#pragma once

namespace platform {

// Opens the null device on any of descriptors 0, 1 and 2 that is closed, so
// that no file or pipe this program opens later takes a standard stream's
// number and receives what is meant for that stream. Call it first thing in
// main(); it cannot fail in a way worth reporting (there may be nowhere to
// report to).
void open_missing_standard_streams();

} // namespace platform
