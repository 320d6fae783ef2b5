#pragma once

#include <string_view>

namespace standin {

// Whole writes to the standard streams, one write(2) call for anything up to
// the pipe buffer's atomic size, so that lines from the flood thread and from
// the request log never split each other. No stdio buffering: a line is out
// before the next thing happens.
void write_stdout(std::string_view bytes);
void write_stderr(std::string_view bytes);

} // namespace standin
