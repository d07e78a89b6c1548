// Ours, not Apple's header: written from the documented proc_listpids and proc_pidinfo calls so
// that the sources that need no JUCE can be syntax-checked here as a Mac's compiler sees them.
// Only what our code calls.
#pragma once

#include <stdint.h>
#include <sys/proc_info.h>

#ifdef __cplusplus
extern "C"
{
#endif

    // Fills buffer with the process ids of the given type (PROC_ALL_PIDS: every process) and answers
    // the bytes written; with a null buffer, the bytes needed. 0 on failure.
    int proc_listpids (uint32_t type, uint32_t typeinfo, void* buffer, int buffersize);

    // Fills buffer with the flavour's record for pid and answers the bytes written; 0 on failure.
    int proc_pidinfo (int pid, int flavor, uint64_t arg, void* buffer, int buffersize);

#ifdef __cplusplus
}
#endif
