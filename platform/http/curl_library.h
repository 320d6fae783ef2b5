#pragma once

#include "base/result.h"

#include <curl/curl.h>

namespace platform::http {

// The functions of libcurl that this module calls. The library is opened
// when the first session needs it rather than linked: with the libraries it
// loads in turn it would add about 12 ms to every start of a program that
// also loads the toolkit, and most runs never download anything.
struct CurlLibrary {
    CURL* (*easy_init)();
    void (*easy_cleanup)(CURL* handle);
    void (*easy_reset)(CURL* handle);
    CURLcode (*easy_setopt)(CURL* handle, CURLoption option, ...);
    CURLcode (*easy_getinfo)(CURL* handle, CURLINFO info, ...);
    CURLcode (*easy_perform)(CURL* handle);
    const char* (*easy_strerror)(CURLcode code);
};

// Opens and initialises libcurl once per process (any thread); later calls
// return the same library, or the same error naming what was missing.
const Result<const CurlLibrary*>& curl_library();

} // namespace platform::http
