// libFuzzer entry for the property list reader; the work is in fuzz_inputs.h.
#include "fuzz_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qvfuzz::propertyList(data, size);
    return 0;
}
