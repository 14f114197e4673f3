#include "update/system_api.h"

#include <string>

namespace vupdate {

namespace {

// From the system folder only: never a library of the same name planted
// beside the program or in the current folder.
HMODULE LoadSystemLibrary(const wchar_t* name)
{
    wchar_t folder[MAX_PATH];
    const UINT n = ::GetSystemDirectoryW(folder, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return nullptr;
    const std::wstring path = std::wstring(folder, n) + L"\\" + name;
    return ::LoadLibraryW(path.c_str());
}

template <class F>
void Find(const wchar_t* dll, const char* name, F* function, bool* complete)
{
    HMODULE module = LoadSystemLibrary(dll);
    *function = module ? reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(module, name))) : nullptr;
    if (!*function)
        *complete = false;
}

SystemApi Load()
{
    SystemApi api;
    api.complete = true;
#define VUPDATE_FIND(dll, name) Find(dll, #name, &api.name, &api.complete);
    VUPDATE_SYSTEM_FUNCTIONS(VUPDATE_FIND)
#undef VUPDATE_FIND
    return api;
}

} // namespace

const SystemApi& Sys()
{
    static const SystemApi api = Load();
    return api;
}

} // namespace vupdate
