// libFuzzer entry for the audio reader reader; the work is in fuzz_inputs.h.
#include "fuzz_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qvfuzz::audioReader(data, size);
    return 0;
}
