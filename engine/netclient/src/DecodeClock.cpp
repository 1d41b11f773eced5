/*
 * Finds how many frames a video stream reorders and derives decoding times from its presentation
 * times. ForEachNal splits the codec data into NAL units, and the H.264 or H.265 reader walks the
 * first readable parameter set bit by bit through CBits. Fields before the wanted one are read
 * only to stay in step, since one miscounted bit shifts all that follow. The depth found is meant
 * for Reset, after which Next takes the packets one at a time in decoding order and carries its
 * state from call to call.
 */
#include "DecodeClock.h"

#include <algorithm>

namespace netrova {

namespace {

// Bits of a parameter set with its emulation prevention bytes removed. Reading past the end
// marks the reader bad; the bytes come from the peer, so every read is bounded.
class CBits
{
public:
    // Copies the payload without its stuffing: a 3 after two zero bytes is dropped, so 00 00 03 01
    // becomes 00 00 01. The zero count restarts after a dropped byte.
    CBits(const uint8_t *p, int n)
    {
        m_vec.reserve(size_t(std::max(0, n)));
        int nZeros = 0;
        for (int i = 0; i < n; ++i) {
            if (nZeros >= 2 && p[i] == 3) {
                nZeros = 0;
                continue;
            }
            nZeros = p[i] == 0 ? nZeros + 1 : 0;
            m_vec.push_back(p[i]);
        }
    }
    bool Bad() const { return m_bBad; }
    uint32_t U(int nBits)
    {
        uint32_t v = 0;
        for (int i = 0; i < nBits; ++i) {
            // Tested for each bit, so a field that straddles the end also fails. The reader stays
            // bad from then on and returns 0, which lets callers test Bad() once after a run of
            // reads.
            if (m_nPos >= m_vec.size() * 8) {
                m_bBad = true;
                return 0;
            }
            v = (v << 1) | ((m_vec[m_nPos / 8] >> (7 - m_nPos % 8)) & 1);
            ++m_nPos;
        }
        return v;
    }
    void Skip(int nBits)
    {
        for (int i = 0; i < nBits && !m_bBad; ++i)
            U(1);
    }
    // Exp-Golomb code: count the zeros before the first 1, then read as many bits again. For 00101
    // that is two zeros, then 01, giving 3 + 1 = 4. More than 31 zeros would not fit 32 bits and
    // marks the reader bad. The value means nothing once Bad() is true.
    uint32_t Ue()
    {
        int nLead = 0;
        while (!m_bBad && U(1) == 0)
            if (++nLead > 31) {
                m_bBad = true;
                return 0;
            }
        return nLead == 0 ? 0 : ((1u << nLead) - 1 + U(nLead));
    }
    // Maps the unsigned codes 1, 2, 3, 4 to 1, -1, 2, -2.
    int32_t Se()
    {
        const uint32_t v = Ue();
        return (v & 1) ? int32_t((v + 1) / 2) : -int32_t(v / 2);
    }

private:
    std::vector<uint8_t> m_vec;
    size_t m_nPos = 0;
    bool m_bBad = false;
};

// Calls fn(nal, size) for each NAL unit: Annex B (start codes), or an avcC / hvcC record.
template <typename Fn>
void ForEachNal(const uint8_t *p, int n, bool bHevc, Fn fn)
{
    if (!p || n < 4)
        return;
    // Annex B data begins with a zero byte, so a leading 1 marks a configuration record.
    if (p[0] == 1) {
        if (!bHevc) {   // avcC: sequence parameter sets after a 6-byte head
            if (n < 6)
                return;
            int i = 6;
            for (int k = 0, nSps = p[5] & 0x1F; k < nSps && i + 2 <= n; ++k) {
                const int nLen = p[i] << 8 | p[i + 1];
                i += 2;
                // A length that runs past the buffer ends the walk; units already passed to fn
                // stand.
                if (i + nLen > n)
                    return;
                fn(p + i, nLen);
                i += nLen;
            }
            return;
        }
        if (n < 23)   // hvcC: arrays of NAL units after a 23-byte head
            return;
        int i = 23;
        for (int a = 0, nArrays = p[22]; a < nArrays && i + 3 <= n; ++a) {
            // The type byte at p[i] is not looked at, because HevcSps checks each unit's own
            // header.
            const int nNalus = p[i + 1] << 8 | p[i + 2];
            i += 3;
            for (int k = 0; k < nNalus && i + 2 <= n; ++k) {
                const int nLen = p[i] << 8 | p[i + 1];
                i += 2;
                if (i + nLen > n)
                    return;
                fn(p + i, nLen);
                i += nLen;
            }
        }
        return;
    }
    int nStart = -1;
    for (int i = 0; i + 2 < n; ++i) {
        if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1) {
            if (nStart >= 0) {
                int nEnd = i;
                // Trailing zeros belong to the next start code, whose four-byte form begins with
                // an extra zero, or are padding.
                while (nEnd > nStart && p[nEnd - 1] == 0)
                    --nEnd;
                fn(p + nStart, nEnd - nStart);
            }
            nStart = i + 3;
            i += 2;
        }
    }
    if (nStart >= 0 && nStart < n)
        fn(p + nStart, n - nStart);
}

// Capacity of the decoded picture buffer in macroblocks. Level 11 with the constraint bit set
// means level 1b, which has the smaller buffer of level 10.
int MaxDpbMbs(int nLevel, bool bLevel1b)
{
    if (nLevel == 9 || (nLevel == 11 && bLevel1b) || nLevel == 10)
        return 396;
    static const struct { int nLevel, nMbs; } s_a[] = {{11, 900}, {12, 2376}, {13, 2376}, {20, 2376}, {21, 4752},
        {22, 8100}, {30, 8100}, {31, 18000}, {32, 20480}, {40, 32768}, {41, 32768}, {42, 34816}, {50, 110400},
        {51, 184320}, {52, 184320}};
    for (const auto &e : s_a)
        if (e.nLevel == nLevel)
            return e.nMbs;
    return 696320;   // levels 6 and above
}

void SkipHrd(CBits &b)
{
    const uint32_t nCpb = b.Ue();
    if (nCpb > 31)
        return b.Skip(1 << 20);   // not a valid count: mark the reader bad
    b.Skip(8);
    // The coded count is one less than the number of entries, hence the inclusive bound.
    for (uint32_t i = 0; i <= nCpb && !b.Bad(); ++i) {
        b.Ue();
        b.Ue();
        b.Skip(1);
    }
    b.Skip(20);
}

int H264Sps(const uint8_t *p, int n)
{
    // Any other NAL type gives -1, so the caller's scan goes on to the next unit.
    if (n < 4 || (p[0] & 0x1F) != 7)
        return -1;
    CBits b(p + 1, n - 1);
    const uint32_t nProfile = b.U(8);
    const uint32_t nConstraints = b.U(8);
    const uint32_t nLevel = b.U(8);
    b.Ue();
    static const uint32_t s_aHigh[] = {100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135};
    // Only these profiles carry the chroma, bit depth and scaling list fields; reading them for
    // another profile, or missing them here, would misplace the size fields below.
    if (std::find(std::begin(s_aHigh), std::end(s_aHigh), nProfile) != std::end(s_aHigh)) {
        const uint32_t nChroma = b.Ue();
        if (nChroma == 3)
            b.Skip(1);
        b.Ue();
        b.Ue();
        b.Skip(1);
        if (b.U(1)) {
            for (int i = 0; i < (nChroma == 3 ? 12 : 8) && !b.Bad(); ++i) {
                if (!b.U(1))
                    continue;
                // Once nNext becomes 0 the list has no more coded steps: the remaining turns of
                // the loop read nothing.
                int nLast = 8, nNext = 8;
                for (int j = 0; j < (i < 6 ? 16 : 64) && !b.Bad(); ++j) {
                    if (nNext != 0) {
                        // A step outside a byte's range is no parameter set an encoder writes
                        // (and would overflow the sum).
                        const int32_t nDelta = b.Se();
                        if (nDelta < -128 || nDelta > 127)
                            return -1;
                        nNext = (nLast + nDelta + 256) % 256;
                    }
                    nLast = nNext == 0 ? nLast : nNext;
                }
            }
        }
    }
    b.Ue();
    const uint32_t nPocType = b.Ue();
    if (nPocType == 0) {
        b.Ue();
    } else if (nPocType == 1) {
        b.Skip(1);
        b.Se();
        b.Se();
        const uint32_t nCycle = b.Ue();
        if (nCycle > 255)
            return -1;
        for (uint32_t i = 0; i < nCycle && !b.Bad(); ++i)
            b.Se();
    }
    b.Ue();
    b.Skip(1);
    const uint32_t nWidthMbs = b.Ue() + 1;
    const uint32_t nHeightUnits = b.Ue() + 1;
    const uint32_t nFrameMbsOnly = b.U(1);
    if (!nFrameMbsOnly)
        b.Skip(1);
    b.Skip(1);
    if (b.U(1)) {
        b.Ue();
        b.Ue();
        b.Ue();
        b.Ue();
    }
    if (b.Bad())
        return -1;
    // Without a stated depth: none for the profiles without B-frames, else what the level's
    // picture buffer holds at this size.
    const bool bIntraOnly = (nConstraints & 0x10) && (nProfile == 44 || nProfile == 86 || nProfile == 100 ||
                                                      nProfile == 110 || nProfile == 122 || nProfile == 244);
    // Without the frame-only flag the height counts field-sized units, so it is doubled: 34 units
    // make 68 rows of macroblocks.
    const uint64_t nFrameMbs = uint64_t(nWidthMbs) * nHeightUnits * (2 - nFrameMbsOnly);
    // For 1920x1088 at level 40 the frame has 120 * 68 = 8160 macroblocks, and 32768 / 8160 gives
    // a depth of 4.
    const int nInferred = nProfile == 66 || bIntraOnly ? 0
                          : int(std::min<uint64_t>(CDecodeClock::kMaxDepth,
                                                   uint64_t(MaxDpbMbs(int(nLevel), nConstraints & 0x10)) /
                                                       std::max<uint64_t>(1, nFrameMbs)));
    if (!b.U(1))
        return nInferred;
    if (b.U(1) && b.U(8) == 255)   // aspect ratio
        b.Skip(32);
    if (b.U(1))   // overscan
        b.Skip(1);
    if (b.U(1)) {   // video signal type
        b.Skip(4);
        if (b.U(1))
            b.Skip(24);
    }
    if (b.U(1)) {   // chroma location
        b.Ue();
        b.Ue();
    }
    if (b.U(1))   // timing
        b.Skip(65);
    const uint32_t nNalHrd = b.U(1);
    if (nNalHrd)
        SkipHrd(b);
    const uint32_t nVclHrd = b.U(1);
    if (nVclHrd)
        SkipHrd(b);
    // This bit is present only when at least one of the two HRD blocks was.
    if (nNalHrd || nVclHrd)
        b.Skip(1);
    b.Skip(1);
    if (!b.U(1) || b.Bad())
        return b.Bad() ? -1 : nInferred;
    b.Skip(1);
    b.Ue();
    b.Ue();
    b.Ue();
    b.Ue();
    const uint32_t nReorder = b.Ue();
    return b.Bad() ? -1 : int(std::min<uint32_t>(nReorder, CDecodeClock::kMaxDepth));
}

int HevcSps(const uint8_t *p, int n)
{
    if (n < 4 || ((p[0] >> 1) & 0x3F) != 33)
        return -1;
    CBits b(p + 2, n - 2);
    b.Skip(4);
    const uint32_t nSubLayers = b.U(3);
    b.Skip(1);
    b.Skip(96);   // general profile, tier and level
    bool aProfile[8] = {}, aLevel[8] = {};
    for (uint32_t i = 0; i < nSubLayers; ++i) {
        aProfile[i] = b.U(1);
        aLevel[i] = b.U(1);
    }
    // The flag pairs are padded to eight whenever there is at least one sub-layer: with 2
    // sub-layers, 12 bits are skipped.
    if (nSubLayers > 0)
        b.Skip(2 * int(8 - nSubLayers));
    for (uint32_t i = 0; i < nSubLayers; ++i)
        b.Skip((aProfile[i] ? 88 : 0) + (aLevel[i] ? 8 : 0));
    b.Ue();
    if (b.Ue() == 3)
        b.Skip(1);
    b.Ue();
    b.Ue();
    if (b.U(1)) {
        b.Ue();
        b.Ue();
        b.Ue();
        b.Ue();
    }
    b.Ue();
    b.Ue();
    b.Ue();
    const uint32_t nFrom = b.U(1) ? 0 : nSubLayers;
    uint32_t nReorder = 0;
    // Either each sub-layer has its own triple or only the highest one is written. The last value
    // read wins, which is the highest sub-layer's in both cases.
    for (uint32_t i = nFrom; i <= nSubLayers && !b.Bad(); ++i) {
        b.Ue();
        nReorder = b.Ue();
        b.Ue();
    }
    return b.Bad() ? -1 : int(std::min<uint32_t>(nReorder, CDecodeClock::kMaxDepth));
}

} // namespace

int ReorderDepthH264(const uint8_t *p, int n)
{
    int nDepth = -1;
    ForEachNal(p, n, false, [&](const uint8_t *pNal, int nLen) {
        // The first parameter set that parses decides; later units are still visited but not
        // parsed.
        if (nDepth < 0)
            nDepth = H264Sps(pNal, nLen);
    });
    return nDepth;
}

int ReorderDepthHevc(const uint8_t *p, int n)
{
    int nDepth = -1;
    ForEachNal(p, n, true, [&](const uint8_t *pNal, int nLen) {
        if (nDepth < 0)
            nDepth = HevcSps(pNal, nLen);
    });
    return nDepth;
}

// Starts a new sequence: the strict rise of results holds only between two calls of this. A depth
// of -1 from the readers would turn into 0 here, so a caller wanting another fallback must put it
// in first.
void CDecodeClock::Reset(int nDepth, int64_t nFrameDur)
{
    m_nDepth = std::clamp(nDepth, 0, kMaxDepth);
    m_nFrameDur = std::max<int64_t>(1, nFrameDur);
    m_vecTop.clear();
    m_nLast = INT64_MIN;
    m_nShifts = 0;
}

int64_t CDecodeClock::Next(int64_t *pPts, int64_t nGiven)
{
    int64_t nDts = nGiven;
    if (nGiven == INT64_MIN) {
        // The (depth + 1)-th largest presentation time so far: a frame decoded now is shown no
        // earlier than that many frames later. Until that many have come, one frame apart below
        // the smallest.
        m_vecTop.insert(std::upper_bound(m_vecTop.begin(), m_vecTop.end(), *pPts), *pPts);
        while (m_vecTop.size() > size_t(m_nDepth) + 1)
            m_vecTop.erase(m_vecTop.begin());
        // With depth 1 and frames 40 apart, presentation times 0, 120, 40, 80 give decoding times
        // -40, 0, 40, 80. The first call is one entry short and so goes one frame lower.
        nDts = m_vecTop.front() - int64_t(size_t(m_nDepth) + 1 - m_vecTop.size()) * m_nFrameDur;
    }
    // Applies to given times as well: a repeated or falling one becomes the last result plus one
    // tick.
    if (m_nLast != INT64_MIN && nDts <= m_nLast)
        nDts = m_nLast + 1;
    // With depth 0, times 0, 120, 40 reach this on the third packet: its decoding time is raised
    // to 121 and its presentation time follows, a move of 81. The depth becomes 1, so the next
    // call keeps one more entry in m_vecTop.
    if (*pPts < nDts) {
        // Reordered deeper than said (or the clock stepped back): the stream moves later.
        *pPts = nDts;
        ++m_nShifts;
        if (m_nDepth < kMaxDepth)
            ++m_nDepth;
    }
    m_nLast = nDts;
    return nDts;
}

} // namespace netrova
