/*
 * Opens libcurl at run time and fills the CurlLibrary table one function at a time, once per
 * process. curlLibrary runs load on its first call and keeps the result, success or failure, so
 * later calls get the same answer without another try. load gives out the table only after the
 * library has opened, no name was missing and global_init succeeded; otherwise library stays null
 * and error says why.
 */
#include "platform/web/CurlLibrary.h"

#include <dlfcn.h>

#include <mutex>

namespace platform {

namespace {

// F is deduced from the slot, so the symbol is cast to that member's own type. A name that isn't
// found joins the list in missing, as in "curl_multi_poll, curl_multi_wakeup".
template <class F> bool bind(void* handle, const char* name, F& slot, std::string& missing) {
    slot = reinterpret_cast<F>(dlsym(handle, name));
    if (!slot)
        missing += missing.empty() ? name : std::string(", ") + name;
    return slot != nullptr;
}

CurlLoad load() {
    CurlLoad result;
    // The library stays loaded for the rest of the process: transfers may run until the end.
    void* handle = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror may return null, which must not reach the string concatenation.
        const char* why = dlerror();
        result.error = std::string("web requests are unavailable: libcurl.so.4 could not be loaded (") +
                       (why ? why : "unknown reason") + ")";
        return result;
    }
    static CurlLibrary library;
    std::string missing;
    bind(handle, "curl_global_init", library.global_init, missing);
    bind(handle, "curl_easy_init", library.easy_init, missing);
    bind(handle, "curl_easy_setopt", library.easy_setopt, missing);
    bind(handle, "curl_easy_getinfo", library.easy_getinfo, missing);
    bind(handle, "curl_easy_cleanup", library.easy_cleanup, missing);
    bind(handle, "curl_easy_strerror", library.easy_strerror, missing);
    bind(handle, "curl_multi_init", library.multi_init, missing);
    bind(handle, "curl_multi_add_handle", library.multi_add_handle, missing);
    bind(handle, "curl_multi_remove_handle", library.multi_remove_handle, missing);
    bind(handle, "curl_multi_perform", library.multi_perform, missing);
    bind(handle, "curl_multi_poll", library.multi_poll, missing);
    bind(handle, "curl_multi_wakeup", library.multi_wakeup, missing);
    bind(handle, "curl_multi_info_read", library.multi_info_read, missing);
    bind(handle, "curl_multi_cleanup", library.multi_cleanup, missing);
    bind(handle, "curl_slist_append", library.slist_append, missing);
    bind(handle, "curl_slist_free_all", library.slist_free_all, missing);
    // Checked after the last lookup, so the error names every absent function, not just the first.
    if (!missing.empty()) {
        result.error =
            "web requests are unavailable: this libcurl lacks " + missing + " (7.68 or later needed)";
        return result;
    }
    if (CURLcode code = library.global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
        result.error = std::string("web requests are unavailable: libcurl could not start (") +
                       library.easy_strerror(code) + ")";
        return result;
    }
    result.library = &library;
    return result;
}

} // namespace

const CurlLoad& curlLibrary() {
    static std::once_flag once;
    static CurlLoad loaded;
    // Threads that come while the first is still loading wait here until loaded is filled.
    std::call_once(once, [] { loaded = load(); });
    return loaded;
}

} // namespace platform
