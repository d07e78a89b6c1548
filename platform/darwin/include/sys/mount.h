// Ours, not Apple's header: written from xnu's documented struct statfs and statfs(2) so that the
// sources that need no JUCE can be syntax-checked here as a Mac's compiler sees them. Only what our
// code uses.
#pragma once

#include <stdint.h>
#include <sys/types.h>

// The volume's ownership is ignored: every file counts as owned by uid 99.
#define MNT_IGNORE_OWNERSHIP 0x00200000

struct statfs
{
    uint32_t f_bsize;
    int32_t f_iosize;
    uint64_t f_blocks, f_bfree, f_bavail, f_files, f_ffree;
    struct
    {
        int32_t val[2];
    } f_fsid;
    uid_t f_owner; // the account that mounted the volume
    uint32_t f_type, f_flags, f_fssubtype;
    char f_fstypename[16], f_mntonname[1024], f_mntfromname[1024];
    uint32_t f_flags_ext, f_reserved[7];
};

#ifdef __cplusplus
extern "C"
#endif
    int
    statfs (const char* path, struct statfs* buf);
