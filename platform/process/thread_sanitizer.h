#pragma once

// ThreadSanitizer cannot follow a raw clone3: the child would inherit its
// internal locks in whatever state other threads held them. Builds under it
// use fork(), which it makes safe.
#if defined(__SANITIZE_THREAD__)
#define QUARN_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUARN_THREAD_SANITIZER 1
#endif
#endif
