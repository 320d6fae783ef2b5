#pragma once

namespace client_log_test {

// Makes the next allocation of the calling thread throw std::bad_alloc, to
// break off a call in the middle as a real allocation failure would.
void fail_next_allocation();

} // namespace client_log_test
