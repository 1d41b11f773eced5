// The private data a recording carries for the player: our watermark record in SEI user data
// (engine/common/Watermark.h) and the overlay track's cues (engine/common/OverlayCue.h), from
// the container sample through the cue parser to the shapes drawn onto a picture whose size,
// display region and rotation the input picks.
//
// Input: byte 0 chooses the path (0 watermark payload, 1 mov_text sample, 2 bare text sample);
// for the cue paths bytes 1 to 8 set the picture (sink size, rotation, source rectangle), the rest
// is the sample.
#include "engine/common/OverlayCue.h"
#include "engine/common/Watermark.h"
#include "engine/playback/src/Overlay.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t nSize)
{
    if (nSize < 1)
        return 0;
    const uint8_t nPath = pData[0] % 3;
    ++pData;
    --nSize;
    if (nPath == 0) {
        // Accepted records are exactly what the writer makes of them.
        lumivue::WatermarkRecord rec;
        if (lumivue::ParseWatermarkPayload(pData, nSize, &rec)) {
            const auto a = lumivue::WriteWatermarkPayload(rec);
            if (nSize != a.size() || std::memcmp(a.data(), pData, nSize) != 0)
                __builtin_trap();
            const auto aNal = lumivue::MakeWatermarkSeiNal(rec, (pData[3] & 1) != 0);
            for (size_t i = 2; i < aNal.size(); ++i)
                if (aNal[i - 2] == 0 && aNal[i - 1] == 0 && aNal[i] <= 2)
                    __builtin_trap();   // a start code inside the NAL unit
        }
        return 0;
    }
    if (nSize < 8)
        return 0;
    const int nSinkW = 1 + pData[0] % 96, nSinkH = 1 + pData[1] % 96;
    kestra::PictureMap map;
    map.nRotate = int(pData[2] % 4) - 1;
    map.rcSrc = KESTRA_RECT{pData[3] * 4, pData[4] * 4, pData[3] * 4 + 1 + pData[5] * 16, pData[4] * 4 + 1 + pData[6] * 16};
    map.nSinkW = nSinkW;
    map.nSinkH = nSinkH;
    const int nFlags = pData[7] & 7;
    pData += 8;
    nSize -= 8;
    std::string strText;
    if (!lumivue::CueTextFromSample(nPath == 1 ? lumivue::CueCodec::MovText : lumivue::CueCodec::PlainText, pData,
                                    nSize, &strText))
        return 0;
    lumivue::OverlayCue cue;
    int nSkipped = 0;
    cue.vecShapes = lumivue::ParseOverlayCue(strText, &nSkipped);
    if (cue.vecShapes.size() > lumivue::kMaxCueShapes || nSkipped < 0)
        __builtin_trap();
    for (const auto &sh : cue.vecShapes)
        if (sh.x < 0 || sh.y < 0 || sh.x > lumivue::kMaxOverlayCoord || sh.y > lumivue::kMaxOverlayCoord ||
            sh.strText.size() > lumivue::kMaxPosChars)
            __builtin_trap();
    // Exactly the picture's bytes: any write outside them is the sanitizer's to find.
    std::vector<uint8_t> vecPixels(size_t(nSinkW) * size_t(nSinkH) * 4);
    const KESTRA_PICTURE pic{vecPixels.data(), nSinkW * 4, nSinkW, nSinkH};
    kestra::DrawOverlays(pic, {&cue}, nFlags, map);
    return 0;
}
