/*
 * Drains a child's event stream into one record that tests can compare at once. Events are sorted
 * by kind, each list keeping its order of arrival, while two flags keep what the lists lose:
 * whether the exit came last and whether the stream really ended.
 */
#pragma once

#include "process/output_events.h"

#include "deadline.h"

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

namespace platform::process {
// Must stay in the namespace of ExitRecord, where GoogleTest finds it by argument-dependent lookup
// when a comparison fails.
inline void PrintTo(const ExitRecord& exit, std::ostream* out) {
    *out << "code=" << (exit.code ? std::to_string(*exit.code) : "none")
         << " signal=" << (exit.signal ? std::to_string(*exit.signal) : "none");
}
} // namespace platform::process

// Everything a child reported, gathered until its event stream ended or the
// scaled time limit ran out.
struct CollectedOutput {
    std::vector<std::string> out;
    std::vector<std::string> err;
    std::vector<std::string> errors;
    std::vector<platform::process::ExitRecord> exits;
    bool termination_last = false;
    // False means that the time limit stopped the gathering, so the lists may be incomplete.
    bool ended = false;
};

inline CollectedOutput collect(platform::process::OutputEvents& events,
                               std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    using namespace platform::process;
    CollectedOutput output;
    // Fixed once for the whole stream, so a child that keeps printing cannot extend the limit.
    const auto deadline = std::chrono::steady_clock::now() + quarn_test::scaled(limit);
    while (true) {
        auto received = events.next_until(deadline);
        if (received.status != OutputEvents::Status::Event) {
            output.ended = received.status == OutputEvents::Status::Ended;
            return output;
        }
        // Cleared by each event and set again only by an exit, so a line arriving after the exit
        // leaves it false.
        output.termination_last = false;
        if (auto* line = std::get_if<StdoutLine>(&*received.event))
            output.out.push_back(line->bytes);
        else if (auto* line = std::get_if<StderrLine>(&*received.event))
            output.err.push_back(line->bytes);
        else if (auto* error = std::get_if<ProcessError>(&*received.event))
            output.errors.push_back(error->message);
        else {
            output.exits.push_back(std::get<Terminated>(*received.event).exit);
            output.termination_last = true;
        }
    }
}
