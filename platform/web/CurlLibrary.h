#pragma once
// libcurl, opened with dlopen on the first web request instead of linked into the program. libcurl
// brings a tree of libraries (its TLS, Kerberos, LDAP, IDN and RTMP support) whose loading and
// constructors cost about 6 MiB of resident memory from the first instruction, in every run, though
// most runs never make a web request. Only the functions the web client calls are looked up.
//
// Dependencies: libcurl 7.68 or later at run time (curl_multi_poll, curl_multi_wakeup), its headers
// at build time, the dynamic loader.
// Thread safety: curlLibrary() may be called from any thread; it loads the library once. The
// functions then have libcurl's own rules.

#include <curl/curl.h>

#include <string>

namespace platform {

struct CurlLibrary {
    CURLcode (*global_init)(long flags) = nullptr;
    CURL* (*easy_init)() = nullptr;
    CURLcode (*easy_setopt)(CURL* handle, CURLoption option, ...) = nullptr;
    CURLcode (*easy_getinfo)(CURL* handle, CURLINFO info, ...) = nullptr;
    void (*easy_cleanup)(CURL* handle) = nullptr;
    const char* (*easy_strerror)(CURLcode code) = nullptr;
    CURLM* (*multi_init)() = nullptr;
    CURLMcode (*multi_add_handle)(CURLM* multi, CURL* easy) = nullptr;
    CURLMcode (*multi_remove_handle)(CURLM* multi, CURL* easy) = nullptr;
    CURLMcode (*multi_perform)(CURLM* multi, int* running) = nullptr;
    CURLMcode (*multi_poll)(CURLM* multi, curl_waitfd extra[], unsigned int count, int timeoutMs,
                            int* ready) = nullptr;
    CURLMcode (*multi_wakeup)(CURLM* multi) = nullptr;
    CURLMsg* (*multi_info_read)(CURLM* multi, int* queued) = nullptr;
    CURLMcode (*multi_cleanup)(CURLM* multi) = nullptr;
    curl_slist* (*slist_append)(curl_slist* list, const char* text) = nullptr;
    void (*slist_free_all)(curl_slist* list) = nullptr;
};

struct CurlLoad {
    const CurlLibrary* library = nullptr; // null when libcurl could not be opened
    std::string error;                    // why, for the requests' error text
};

// Opens libcurl and runs curl_global_init the first time; the same answer afterwards.
const CurlLoad& curlLibrary();

} // namespace platform
