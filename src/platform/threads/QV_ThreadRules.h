#pragma once
// Checks of the program's thread rules at the places that depend on them: the controllers run on
// the main thread only, and the engine's store is replaced only while the output is stopped. A
// broken rule is a programming error: a debug build stops at it; a release build says once, on
// standard error, where and which rule (the caller is on the main thread there, or the report is
// about its not being so; never on the audio thread).
#include <QtGlobal>

namespace QV_ThreadRules {

// True on the thread of the application object, or when there is no application object yet.
bool isMainThread();
// The rule `rule` was broken in `where` (a function's name).
void reportBroken(const char* where, const char* rule);
// How many times a rule has been found broken in this process (for tests).
int brokenCount();

} // namespace QV_ThreadRules

#define QV_REQUIRE_MAIN_THREAD()                                                                   \
    do {                                                                                           \
        if (!QV_ThreadRules::isMainThread())                                                       \
            QV_ThreadRules::reportBroken(Q_FUNC_INFO, "runs on the main thread only");             \
    } while (false)

// `stopped` says whether the output is stopped, as the engine's store and chain need it.
#define QV_REQUIRE_OUTPUT_STOPPED(stopped)                                                         \
    do {                                                                                           \
        if (!(stopped))                                                                            \
            QV_ThreadRules::reportBroken(Q_FUNC_INFO, "needs the output stopped");                 \
    } while (false)
