#include "platform/audio/QV_CodecLog.h"

extern "C" {
#include <libavutil/log.h>
}

#include <mutex>

namespace {

void discard(void*, int, const char*, va_list) {}

} // namespace

void qvQuietenCodecLog()
{
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_QUIET);
        av_log_set_callback(discard); // nothing is formatted at all, whatever level is asked for later
    });
}
