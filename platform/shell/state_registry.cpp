/*
 * Ends the process when a lookup finds no value, after printing the demangled type name, or the
 * raw one if demangling fails.
 */
#include "shell/state_registry.h"

#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>

namespace platform::shell {

void StateRegistry::missing(const char* type_name) {
    int status = 0;
    char* readable = abi::__cxa_demangle(type_name, nullptr, nullptr, &status);
    std::fprintf(stderr, "state not registered: %s; register it before it is looked up\n",
                 status == 0 && readable ? readable : type_name);
    std::free(readable);
    std::abort();
}

} // namespace platform::shell
