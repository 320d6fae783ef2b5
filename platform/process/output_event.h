#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace platform::process {

// How a process ended. On Linux exactly one of the two is present: the exit
// code when it exited, the signal when a signal ended it.
struct ExitRecord {
    std::optional<int> code;
    std::optional<int> signal;

    bool operator==(const ExitRecord&) const = default;
};

// One line of a child's standard output or standard error: the raw bytes,
// terminator included (the last line of a stream may have none).
struct StdoutLine {
    std::string bytes;
};
struct StderrLine {
    std::string bytes;
};

// Reading a pipe failed (that stream ends), or waiting for the process
// failed (this then takes the place of the termination).
struct ProcessError {
    std::string message;
};

// The process has ended and both of its pipes have been read to their end.
// Always the last event.
struct Terminated {
    ExitRecord exit;
};

using OutputEvent = std::variant<StdoutLine, StderrLine, ProcessError, Terminated>;

// Handles one event; the child waits in its writes while it runs.
using OutputHandler = std::function<void(OutputEvent event)>;

} // namespace platform::process
