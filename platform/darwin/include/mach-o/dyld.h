// Ours, not Apple's header: written from the dyld(3) manual page so that the sources that need no
// JUCE can be syntax-checked here as a Mac's compiler sees them. Only what our code calls.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C"
{
#endif

    // Copies the main executable's path into buf; 0 on success, -1 with *bufsize set to the size
    // needed when buf is too small.
    int _NSGetExecutablePath (char* buf, uint32_t* bufsize);

#ifdef __cplusplus
}
#endif
