#pragma once
// The name of the local socket a running player listens on: per user and per configuration
// folder, so two users (or tests with their own HOME) never meet. Plain C++ without Qt, so the
// small launcher that hands songs to a running player computes the very same name.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include <cstdio>
#include <string>

#include <sys/types.h>

// "quaverly-UID-HASH": HASH is 12 hex digits of the configuration folder's path bytes.
inline std::string qvInstanceName(uid_t uid, const std::string& configFolder)
{
    char name[64];
    std::snprintf(name, sizeof name, "quaverly-%u-%012llx", unsigned(uid),
                  static_cast<unsigned long long>(XXH64(configFolder.data(), configFolder.size(), 0) & 0xffffffffffffULL));
    return name;
}
