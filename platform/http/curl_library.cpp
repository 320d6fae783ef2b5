/*
 * Loads libcurl at run time and fills a table of function pointers from it. The steps run in a
 * fixed order: open the library, resolve every symbol, then initialise it globally. The outcome,
 * table or error, is kept in a function-local static that all callers share.
 */
#include "http/curl_library.h"

#include <dlfcn.h>
#include <string>

namespace platform::http {

namespace {

// The name the library has had since 7.16; every later version keeps it.
constexpr const char* library_name = "libcurl.so.4";

// The target pointer's own type supplies the cast, so each symbol gets the signature declared for
// it.
template <typename Function> bool resolve(void* library, const char* symbol, Function& function) {
    function = reinterpret_cast<Function>(::dlsym(library, symbol));
    return function != nullptr;
}

Result<const CurlLibrary*> open_library() {
    // Never closed: handles and callbacks may outlive any owner we could give it.
    void* library = ::dlopen(library_name, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return fail(Error(std::string("cannot load the HTTP library: ") + ::dlerror()));
    static CurlLibrary curl;
    CURLcode (*global_init)(long flags) = nullptr;
    // The whole list is built before the first pass, so every symbol has been looked up by then;
    // the loop reports the first one missing.
    for (const auto& [symbol, found] :
         {std::pair{"curl_global_init", resolve(library, "curl_global_init", global_init)},
          {"curl_easy_init", resolve(library, "curl_easy_init", curl.easy_init)},
          {"curl_easy_cleanup", resolve(library, "curl_easy_cleanup", curl.easy_cleanup)},
          {"curl_easy_reset", resolve(library, "curl_easy_reset", curl.easy_reset)},
          {"curl_easy_setopt", resolve(library, "curl_easy_setopt", curl.easy_setopt)},
          {"curl_easy_getinfo", resolve(library, "curl_easy_getinfo", curl.easy_getinfo)},
          {"curl_easy_perform", resolve(library, "curl_easy_perform", curl.easy_perform)},
          {"curl_easy_strerror", resolve(library, "curl_easy_strerror", curl.easy_strerror)}}) {
        if (!found)
            return fail(Error(std::string("the HTTP library ") + library_name + " has no " + symbol));
    }
    // Must follow the loop, because both global_init and easy_strerror are called through pointers
    // it has checked.
    if (const CURLcode code = global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK)
        return fail(Error(std::string("cannot initialise the HTTP library: ") + curl.easy_strerror(code)));
    return &curl;
}

} // namespace

const Result<const CurlLibrary*>& curl_library() {
    // Threads that arrive during the first call wait for it, so the global initialisation is not
    // run twice. A failure is kept too and not retried.
    static const Result<const CurlLibrary*> library = open_library();
    return library;
}

} // namespace platform::http
