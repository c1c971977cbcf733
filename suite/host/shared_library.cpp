// Shared libraries opened with dlopen, symbols found with dlsym; the
// reasons are dlerror's.
#include "suite/host/shared_library.h"

#include <dlfcn.h>

namespace host {
namespace {

// The loader's reason for its last failure, or what failed when it gives none.
std::string LoaderReason(const char* what) {
    const char* text = dlerror();
    return text != nullptr ? text : std::string(what) + " failed";
}

}  // namespace

SharedLibrary* OpenSharedLibrary(const char* fileName, std::string* reason) {
    void* handle = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) *reason = LoaderReason("dlopen");
    return static_cast<SharedLibrary*>(handle);
}

void* FindSymbol(SharedLibrary* library, const char* name, std::string* reason) {
    (void)dlerror();  // forget an earlier failure, so only this lookup's counts
    void* address = dlsym(library, name);
    if (address == nullptr) *reason = LoaderReason("dlsym");
    return address;
}

}  // namespace host
