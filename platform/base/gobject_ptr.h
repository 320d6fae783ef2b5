#pragma once

#include <glib-object.h>

#include <memory>

namespace platform {

// Owning pointers for GLib objects, so that no code outside this header calls
// g_object_unref or g_error_free by hand.
struct GObjectUnref {
    void operator()(gpointer object) const {
        if (object)
            g_object_unref(object);
    }
};

template <typename T> using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes over a reference the caller already owns (a "transfer full" return).
template <typename T> GObjectPtr<T> adopt_gobject(T* object) {
    return GObjectPtr<T>(object);
}

// Adds a reference to an object the caller does not own ("transfer none").
template <typename T> GObjectPtr<T> retain_gobject(T* object) {
    if (object)
        g_object_ref(object);
    return GObjectPtr<T>(object);
}

struct GErrorFree {
    void operator()(GError* error) const {
        if (error)
            g_error_free(error);
    }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GFree {
    void operator()(gpointer memory) const { g_free(memory); }
};
// A string or block that must be released with g_free.
template <typename T> using GMallocPtr = std::unique_ptr<T, GFree>;

// Owning pointers for the GLib types that are not GObjects and have a release
// function of their own.
template <typename T, auto Release> struct GRelease {
    void operator()(T* value) const {
        if (value)
            Release(value);
    }
};
template <typename T, auto Release> using GOwnedPtr = std::unique_ptr<T, GRelease<T, Release>>;

using GVariantPtr = GOwnedPtr<GVariant, g_variant_unref>;
using GVariantIterPtr = GOwnedPtr<GVariantIter, g_variant_iter_free>;
using GBytesPtr = GOwnedPtr<GBytes, g_bytes_unref>;
using GMainContextPtr = GOwnedPtr<GMainContext, g_main_context_unref>;
using GMainLoopPtr = GOwnedPtr<GMainLoop, g_main_loop_unref>;
using GUriPtr = GOwnedPtr<GUri, g_uri_unref>;

} // namespace platform
