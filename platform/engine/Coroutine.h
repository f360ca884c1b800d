#pragma once
// The C++20 coroutine library names, also where the standard library ships them only as
// <experimental/coroutine> (the libc++ of Debian's emscripten 3.1.6, which the web build uses): the
// compiler then finds the experimental traits, and these names refer to the same types.

#if __has_include(<coroutine>)
#include <coroutine>
#else
#include <experimental/coroutine>
namespace std {
using std::experimental::coroutine_handle;
using std::experimental::noop_coroutine;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
} // namespace std
#endif
