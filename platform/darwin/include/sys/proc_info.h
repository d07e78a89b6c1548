// Ours, not Apple's header: written from the documented proc_listpids / proc_pidinfo interface so
// that the sources that need no JUCE can be syntax-checked here as a Mac's compiler sees them.
// Only what our code uses.
#pragma once

#include <stdint.h>
#include <sys/types.h>

#ifndef MAXCOMLEN
#define MAXCOMLEN 16
#endif

// proc_listpids's type for every process.
#define PROC_ALL_PIDS 1

// The short BSD record answers for every account's processes.
struct proc_bsdshortinfo
{
    uint32_t pbsi_pid;
    uint32_t pbsi_ppid;
    uint32_t pbsi_pgid;
    uint32_t pbsi_status;
    char pbsi_comm[MAXCOMLEN]; // the name, up to 16 characters, not always terminated
    uint32_t pbsi_flags;
    uid_t pbsi_uid;
    gid_t pbsi_gid;
    uid_t pbsi_ruid;
    gid_t pbsi_rgid;
    uid_t pbsi_svuid;
    gid_t pbsi_svgid;
    uint32_t pbsi_rfu;
};

#define PROC_PIDT_SHORTBSDINFO 13
#define PROC_PIDT_SHORTBSDINFO_SIZE (sizeof (struct proc_bsdshortinfo))
