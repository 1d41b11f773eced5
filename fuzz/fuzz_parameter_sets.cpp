// The stream client's reader of sequence parameter sets, over the bytes a peer sends: the session
// description's out-of-band parameters (avcC / hvcC) or the first access unit (Annex B).
//
// Input: bit 0 of byte 0 picks the codec (0 H.264, 1 H.265); the rest is the peer's bytes.
#include "engine/netclient/src/DecodeClock.h"

#include <climits>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t nSize)
{
    if (nSize < 1 || nSize - 1 > size_t(INT_MAX))
        return 0;
    const bool bHevc = pData[0] & 1;
    const int n = int(nSize - 1);
    const int nDepth = bHevc ? netrova::ReorderDepthHevc(pData + 1, n) : netrova::ReorderDepthH264(pData + 1, n);
    // The clock is reset with this depth: anything outside "none read" or 0 .. kMaxDepth is a fault.
    if (nDepth < -1 || nDepth > netrova::CDecodeClock::kMaxDepth)
        __builtin_trap();
    return 0;
}
