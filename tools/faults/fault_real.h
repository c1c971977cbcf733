// The real libc functions behind the injector's own, found once by name.
#pragma once

#include <dlfcn.h>

namespace fault {

template <typename F>
F Real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace fault

// The real function of this name, with the type of the declaration given.
#define FAULT_REAL(name, type) static const auto real = fault::Real<type>(name)
