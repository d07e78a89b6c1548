// Ours, not Apple's header: written from Apple's environ(7) and its note on <crt_externs.h> so that
// the sources that need no JUCE can be syntax-checked here as a Mac's compiler sees them. Only
// what our code calls.
#pragma once

#ifdef __cplusplus
extern "C"
{
#endif

    // The address of the process's environ, reachable from any image (a library or a program that
    // does not declare environ itself).
    char*** _NSGetEnviron (void);

#ifdef __cplusplus
}
#endif
