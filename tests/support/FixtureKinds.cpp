// The fixture maker's bitstream insertion, the record each frame carries, and sync pairs.
#include "tests/support/SeiInsert.h"

#include "tests/support/MediaFixture.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstring>
#include <ctime>

namespace fixture {

namespace {

bool Fail(std::string *pErr, const std::string &strWhy)
{
    if (pErr)
        *pErr = strWhy;
    return false;
}

} // namespace

namespace detail {

// The replacement packet is built in full before p is touched, so p keeps its contents on failure.
// vecNal comes without a start code or length, since this function adds the form p uses.
bool InsertNalBeforePicture(AVPacket *p, const std::vector<uint8_t> &vecNal, bool bHevc, std::string *pErr)
{
    const uint8_t *d = p->data;
    const size_t n = size_t(p->size);
    const bool bAnnexB = n >= 4 && d[0] == 0 && d[1] == 0 && (d[2] == 1 || (d[2] == 0 && d[3] == 1));
    auto isVcl = [&](uint8_t nHeader) {
        // HEVC keeps its type in six bits above the lowest one, H.264 in the low five: 0x26 gives
        // 19, a picture, and 0x40 gives 32, a parameter set; 0x65 gives 5, a picture, and 0x67
        // gives 7, which is not.
        return bHevc ? ((nHeader >> 1) & 0x3F) < 32 : ((nHeader & 0x1F) >= 1 && (nHeader & 0x1F) <= 5);
    };
    size_t nAt = n;   // where the first picture NAL unit (with its start code or length) begins
    if (bAnnexB) {
        for (size_t i = 0; i + 3 < n; ++i) {
            if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1) {
                if (isVcl(d[i + 3])) {
                    // A zero before the three-byte code belongs to a four-byte start code, so the
                    // cut goes before it.
                    nAt = (i > 0 && d[i - 1] == 0) ? i - 1 : i;
                    break;
                }
                i += 2;
            }
        }
    } else {
        for (size_t i = 0; i + 4 < n;) {
            const size_t nLen = (size_t(d[i]) << 24) | (size_t(d[i + 1]) << 16) | (size_t(d[i + 2]) << 8) | d[i + 3];
            if (isVcl(d[i + 4])) {
                nAt = i;
                break;
            }
            i += 4 + nLen;
        }
    }
    // Also catches an empty packet and a length that runs past the end, as both leave nAt at n.
    if (nAt >= n)
        return Fail(pErr, "a video packet without a picture NAL unit");
    std::vector<uint8_t> vecOut(d, d + nAt);
    if (bAnnexB) {
        vecOut.insert(vecOut.end(), {0, 0, 0, 1});
    } else {
        const size_t nLen = vecNal.size();
        vecOut.insert(vecOut.end(), {uint8_t(nLen >> 24), uint8_t(nLen >> 16), uint8_t(nLen >> 8), uint8_t(nLen)});
    }
    vecOut.insert(vecOut.end(), vecNal.begin(), vecNal.end());
    vecOut.insert(vecOut.end(), d + nAt, d + n);
    AVPacket *q = av_packet_alloc();
    // The copied properties include pts, dts and the key flag, which WritePacket still needs after
    // the insertion.
    if (!q || av_new_packet(q, int(vecOut.size())) < 0 || av_packet_copy_props(q, p) < 0) {
        av_packet_free(&q);
        return Fail(pErr, "out of memory");
    }
    std::memcpy(q->data, vecOut.data(), vecOut.size());
    av_packet_unref(p);
    // The move leaves q blank, so freeing it releases only the packet shell.
    av_packet_move_ref(p, q);
    av_packet_free(&q);
    return true;
}

} // namespace detail

bool WatermarkOfFrame(const VideoSpec &spec, int nFrame, lumivue::WatermarkRecord *pOut)
{
    if (spec.eWatermark == WatermarkPlace::None || nFrame < 0 || spec.nFps < 1 || spec.nGop < 1)
        return false;
    // Every frame of a group reports its keyframe's record: with nGop 25, frame 60 becomes 50.
    if (spec.eWatermark == WatermarkPlace::EveryKeyframe)
        nFrame -= nFrame % spec.nGop;
    lumivue::WatermarkRecord rec = spec.stWatermark;
    if (rec.nPackedTime != 0) {
        const lumivue::WatermarkTime t = lumivue::UnpackWatermarkTime(rec.nPackedTime);
        std::tm tmFields{};
        tmFields.tm_year = t.nYear - 1900;
        tmFields.tm_mon = t.nMonth - 1;
        tmFields.tm_mday = t.nDay;
        tmFields.tm_hour = t.nHour;
        tmFields.tm_min = t.nMinute;
        // Seconds may pass 59 here; timegm carries them into the minute, hour and date, and works
        // in UTC, so no daylight saving shift creeps in. At 25 fps, frame 50 adds 2, turning
        // 23:59:59 into 00:00:01 the next day.
        tmFields.tm_sec = t.nSecond + nFrame / spec.nFps;
        const time_t tWhen = timegm(&tmFields);
        std::tm tmOut{};
        gmtime_r(&tWhen, &tmOut);
        rec.nPackedTime = lumivue::PackWatermarkTime(lumivue::WatermarkTime{
            tmOut.tm_year + 1900, tmOut.tm_mon + 1, tmOut.tm_mday, tmOut.tm_hour, tmOut.tm_min, tmOut.tm_sec});
    }
    *pOut = rec;
    return true;
}

bool MakeSyncPair(const std::string &strPathA, const std::string &strPathB, const VideoSpec &spec,
                  int64_t nOffsetMs, std::string *pErr, int nFramesB)
{
    if (spec.nWallClockStartMs <= 0 || StoredWallClockMs(spec) != spec.nWallClockStartMs)
        return Fail(pErr, "the first recording needs a wall clock its container keeps exactly");
    // At 25 fps an offset of 40 ms is one frame and passes, while 50 ms is 1.25 frames and is
    // refused.
    if (nOffsetMs < 0 || nFramesB < 0 || (nOffsetMs * spec.nFps) % 1000 != 0)
        return Fail(pErr, "the offset must be a whole number of frames, 0 or more");
    VideoSpec specB = spec;
    specB.nWallClockStartMs = spec.nWallClockStartMs + nOffsetMs;
    // Clock and index advance together, so equal indexes mean the same moment in both files: 2000
    // ms at 25 fps adds 50.
    specB.nFirstIndex = spec.nFirstIndex + int(nOffsetMs * spec.nFps / 1000);
    if (nFramesB > 0)
        specB.nFrames = nFramesB;
    // An mp4 offset of 1040 ms passes the frame test at 25 fps but fails here, because the stored
    // clock would lose 40 ms.
    if (StoredWallClockMs(specB) != specB.nWallClockStartMs)
        return Fail(pErr, spec.strContainer + " keeps whole seconds: the offset must be whole seconds");
    return MakeVideo(strPathA, spec, pErr) && MakeVideo(strPathB, specB, pErr);
}

} // namespace fixture
