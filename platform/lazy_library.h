#pragma once
// A shared library opened when a feature first needs it instead of linked to the program: a library
// with a long tail of dependencies costs megabytes of mapped pages from the start, though the
// feature that uses it may never be asked for in a session.
//
// The functions taken from it are listed once in an X-macro of the library's own:
//     #define KV_ZIP_FUNCTIONS(X) X(zip_open) X(zip_close) ...
//     struct TZipApi { KV_ZIP_FUNCTIONS(KV_LAZY_MEMBER) };
//     const TZipApi* api = OpenLazyLibrary<TZipApi>("libzip.so.4", [](void* lib, TZipApi& f) {
//         KV_ZIP_FUNCTIONS(KV_LAZY_RESOLVE) return true; });
// The members have the functions' own names and types (from the library's header, which is
// included for its declarations only).
#include <dlfcn.h>

namespace kv {

#define KV_LAZY_MEMBER(name) decltype(&::name) name = nullptr;
#define KV_LAZY_RESOLVE(name)                                                                                          \
    f.name = reinterpret_cast<decltype(&::name)>(dlsym(lib, #name));                                                   \
    if (!f.name)                                                                                                       \
        return false;

// Opens the library by its file name (the name the dynamic loader knows, libX.so.N) and resolves
// its functions; null when either fails. Each Api is opened once (callers keep the result in a
// function-local static) and stays open for the process.
template <class Api, class Resolve> const Api* OpenLazyLibrary(const char* soname, Resolve resolve)
{
    void* lib = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!lib)
        return nullptr;
    static Api api;
    if (!resolve(lib, api))
        return nullptr;
    return &api;
}

} // namespace kv
