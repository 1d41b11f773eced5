// The recorder file's 40-byte header and the byte source that hides it from the demuxer: parsing
// any bytes, writing back what was parsed, and reading the payload through the AVIOContext at the
// positions the input itself picks.
#include "engine/common/ByteSource.h"
#include "engine/common/RecorderHeader.h"
#include "fuzz/FuzzFile.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
}

#include <algorithm>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t nSize)
{
    using namespace lumivue;
    static fuzz::CScratchFile s_file;

    RecorderHeader h;
    const bool bParsed = ParseRecorderHeader(pData, nSize, &h);
    if (bParsed != (nSize >= size_t(kRecorderHeaderSize) && std::memcmp(pData, "IMZQ", 4) == 0))
        __builtin_trap();
    if (!bParsed)
        return 0;

    // What was read writes back to the same fields (the writer always sets our mark).
    uint8_t aOut[kRecorderHeaderSize];
    WriteRecorderHeader(h, aOut);
    RecorderHeader h2;
    if (!ParseRecorderHeader(aOut, sizeof aOut, &h2) || !h2.bHasMark
        || std::memcmp(aOut + 8, pData + 8, 16) != 0 || h2.nWallClockStartMs != h.nWallClockStartMs)
        __builtin_trap();

    // The payload through the byte source is exactly the bytes after the header.
    const std::string &strPath = s_file.Write(pData, nSize);
    CFileByteSource src;
    if (!src.Open(strPath, kRecorderHeaderSize) || src.Size() != int64_t(nSize) - kRecorderHeaderSize)
        __builtin_trap();
    AVIOContext *pAvio = MakeAvio(&src, nullptr);
    if (!pAvio)
        return 0;
    const uint8_t *pPayload = pData + kRecorderHeaderSize;
    const int64_t nPayload = int64_t(nSize) - kRecorderHeaderSize;
    std::vector<uint8_t> vecBuf(size_t(nPayload) + 1);
    const int nRead = avio_read(pAvio, vecBuf.data(), int(vecBuf.size()));
    if (nRead != (nPayload > 0 ? int(nPayload) : AVERROR_EOF) || (nRead > 0 && std::memcmp(vecBuf.data(), pPayload, size_t(nRead)) != 0))
        __builtin_trap();
    // Seeks to positions named by the header's reserved bytes.
    for (int i = 0; i < 4 && nPayload > 0; ++i) {
        const int64_t nPos = int64_t(pData[4 + i]) * 131 % (nPayload + 1);
        if (avio_seek(pAvio, nPos, SEEK_SET) != nPos)
            __builtin_trap();
        const int nWant = int(std::min<int64_t>(nPayload - nPos, 4096));
        const int nGot = nWant > 0 ? avio_read(pAvio, vecBuf.data(), nWant) : 0;
        if (nGot != nWant || (nGot > 0 && std::memcmp(vecBuf.data(), pPayload + nPos, size_t(nGot)) != 0))
            __builtin_trap();
    }
    FreeAvio(&pAvio);
    return 0;
}
