// Ours, not Apple's header: Apple's <unistd.h> also names pathconf's _PC_CASE_SENSITIVE (pathconf(2),
// value 11), which glibc's lacks; the rest is the host's. For the syntax check of the sources that
// need no JUCE as a Mac's compiler sees them.
#pragma once

#include_next <unistd.h>

#ifndef _PC_CASE_SENSITIVE
#define _PC_CASE_SENSITIVE 11
#endif
