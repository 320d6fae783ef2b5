#include "failing_allocator.h"

#include <cstdlib>
#include <new>

namespace {
thread_local bool fail_next = false;
}

void client_log_test::fail_next_allocation() {
    fail_next = true;
}

// Replaces the global allocation functions of this test program; the array
// and aligned forms of the standard library end in these.
void* operator new(std::size_t size) {
    if (fail_next) {
        fail_next = false;
        throw std::bad_alloc();
    }
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept {
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
