/*
 * Swaps in an X error handler that does nothing and puts the previous one back on destruction.
 * Xlib keeps one handler per process, so nested guards must end in reverse order.
 */
#include "tools/render/XErrorGuard.h"

#include <dlfcn.h>

namespace
{
    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);

    int ignoreError (void*, void*) { return 0; }
}

XErrorGuard::XErrorGuard()
{
    library = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);

    if (library != nullptr)
        if (auto set = reinterpret_cast<SetHandler> (dlsym (library, "XSetErrorHandler")))
            previousHandler = reinterpret_cast<void*> (set (ignoreError));
}

XErrorGuard::~XErrorGuard()
{
    // Without libX11 no handler was replaced.
    if (library == nullptr)
        return;

    if (auto set = reinterpret_cast<SetHandler> (dlsym (library, "XSetErrorHandler")))
        set (reinterpret_cast<Handler> (previousHandler));

    dlclose (library);
}
