/*
 * Hands every caller the same mutex, created on first use.
 */
#include "practice/analysis/QV_AubioSetup.h"

std::mutex& QVAubioSetup::planLock()
{
    static std::mutex lock;
    return lock;
}
