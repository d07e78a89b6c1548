// Ours, not Apple's header: what Apple's <unistd.h> names beyond glibc's, here pathconf's
// _PC_CASE_SENSITIVE (pathconf(2), value 11). Included before every source of the syntax check that
// sees the code as a Mac's compiler does; it has a name of its own, so no include of <unistd.h>
// reaches it by accident.
#pragma once

#include <unistd.h>

#ifndef _PC_CASE_SENSITIVE
#define _PC_CASE_SENSITIVE 11
#endif
