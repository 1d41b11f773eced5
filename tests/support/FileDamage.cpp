// Byte-level damage for the bad-input tests. Both helpers are deterministic: the same source and
// arguments give the same bytes on every run and every machine (no std:: distributions, whose
// output the standard leaves to the library).
#include "tests/support/MediaFixture.h"

#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string_view>

namespace fixture {

namespace {

// FlipBits leaves the first bytes alone so that a container's magic and first header stay
// recognisable and the damage reaches the parser's inner paths.
constexpr size_t kFlipSkipBytes = 64;

bool ReadAll(const std::string &strPath, std::vector<char> *pOut)
{
    std::ifstream in(strPath, std::ios::binary);
    if (!in)
        return false;
    pOut->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool WriteAll(const std::string &strPath, const char *pData, size_t nSize)
{
    std::ofstream out(strPath, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    out.write(pData, std::streamsize(nSize));
    out.close();
    return bool(out);
}

} // namespace

bool Truncate(const std::string &strSrc, const std::string &strDst, double dKeepFraction)
{
    std::vector<char> buf;
    if (!(dKeepFraction >= 0.0 && dKeepFraction <= 1.0) || !ReadAll(strSrc, &buf))
        return false;
    const auto nKeep = size_t(double(buf.size()) * dKeepFraction);
    return WriteAll(strDst, buf.data(), nKeep);
}

bool FlipBits(const std::string &strSrc, const std::string &strDst, int nFlips, uint32_t nSeed)
{
    std::vector<char> buf;
    if (nFlips < 0 || !ReadAll(strSrc, &buf))
        return false;
    const uint64_t nBits = buf.size() > kFlipSkipBytes ? uint64_t(buf.size() - kFlipSkipBytes) * 8 : 0;
    // Distinct bits, so that exactly nFlips bits differ from the source.
    if (uint64_t(nFlips) > nBits)
        return false;
    std::mt19937 rng(nSeed);
    std::set<uint64_t> setDone;
    while (setDone.size() < size_t(nFlips)) {
        const uint64_t r = (uint64_t(rng()) << 32) | rng();
        const uint64_t nBit = r % nBits;
        if (!setDone.insert(nBit).second)
            continue;
        buf[kFlipSkipBytes + size_t(nBit / 8)] ^= char(1u << (nBit % 8));
    }
    return WriteAll(strDst, buf.data(), buf.size());
}

bool HugeEntryCount(const std::string &strSrc, const std::string &strDst, const char *szBox, uint32_t nCount)
{
    std::vector<char> buf;
    if (!ReadAll(strSrc, &buf))
        return false;
    const std::string_view sv(buf.data(), buf.size());
    const size_t i = sv.find(szBox);
    if (i == std::string_view::npos || i < 4)
        return false;
    // A full box: size, type, version and flags, then the count (stsz has a sample size first).
    const size_t nAt = i + 8 + (std::string_view(szBox) == "stsz" ? 4 : 0);
    if (nAt + 4 > buf.size())
        return false;
    for (int k = 0; k < 4; ++k)
        buf[nAt + size_t(k)] = char((nCount >> (24 - 8 * k)) & 0xFF);
    return WriteAll(strDst, buf.data(), buf.size());
}

namespace {

constexpr size_t kTsPacket = 188;

// The TS packets that start a video PES (a payload start whose payload begins with a video stream
// id), in file order, each with the offset of its payload in the file.
struct PesStart
{
    size_t nPacket;
    size_t nPayload;
};
std::vector<PesStart> VideoPesStarts(const std::vector<char> &buf)
{
    std::vector<PesStart> vec;
    for (size_t nAt = 0; nAt + kTsPacket <= buf.size(); nAt += kTsPacket) {
        const auto *p = reinterpret_cast<const unsigned char *>(buf.data() + nAt);
        if (p[0] != 0x47 || !(p[1] & 0x40))
            continue;
        const int nAdaptation = (p[3] >> 4) & 3;
        if (!(nAdaptation & 1))
            continue;
        size_t nPayload = 4;
        if (nAdaptation == 3)
            nPayload += 1 + p[4];
        if (nPayload + 4 > kTsPacket)
            continue;
        if (p[nPayload] == 0 && p[nPayload + 1] == 0 && p[nPayload + 2] == 1 && (p[nPayload + 3] & 0xF0) == 0xE0)
            vec.push_back({nAt, nAt + nPayload});
    }
    return vec;
}

} // namespace

bool TsClockGoesBack(const std::string &strSrc, const std::string &strDst, int nPictures, uint32_t nSeed,
                     int *pnCandidates)
{
    std::vector<char> buf;
    if (nPictures < 0 || !ReadAll(strSrc, &buf))
        return false;
    auto *pBytes = reinterpret_cast<unsigned char *>(buf.data());
    const std::vector<PesStart> vecStarts = VideoPesStarts(buf);
    // A PES header of 9 bytes and its optional fields: PTS (and DTS) of 5 bytes each, 33 bits.
    auto timeAt = [&](size_t n) {
        const unsigned char *t = pBytes + n;
        return (int64_t(t[0] & 0x0E) << 29) | (int64_t(t[1]) << 22) | (int64_t(t[2] & 0xFE) << 14)
               | (int64_t(t[3]) << 7) | (int64_t(t[4]) >> 1);
    };
    auto setTimeAt = [&](size_t n, int64_t v) {
        unsigned char *t = pBytes + n;
        t[0] = (unsigned char)((t[0] & 0xF1) | ((v >> 29) & 0x0E));
        t[1] = (unsigned char)(v >> 22);
        t[2] = (unsigned char)(((v >> 14) & 0xFE) | 1);
        t[3] = (unsigned char)(v >> 7);
        t[4] = (unsigned char)(((v << 1) & 0xFE) | 1);
    };
    auto ptsFlags = [&](const PesStart &st) { return (pBytes[st.nPayload + 7] >> 6) & 3; };
    if (vecStarts.empty() || !(ptsFlags(vecStarts[0]) & 2))
        return false;
    const int64_t nFirstPts = timeAt(vecStarts[0].nPayload + 9);
    // Pictures no other picture refers to (their slice's nal_ref_idc is 0), past the first groups:
    // losing one loses that picture alone.
    constexpr size_t kSkipPictures = 30;
    std::vector<size_t> vecCandidates;
    for (size_t i = kSkipPictures; i < vecStarts.size(); ++i) {
        const PesStart &st = vecStarts[i];
        if (!(ptsFlags(st) & 2))
            continue;
        const size_t nEnd = st.nPacket + kTsPacket;
        for (size_t n = st.nPayload + 9 + pBytes[st.nPayload + 8]; n + 3 < nEnd; ++n) {
            if (pBytes[n] != 0 || pBytes[n + 1] != 0 || pBytes[n + 2] != 1)
                continue;
            const int nType = pBytes[n + 3] & 0x1F;
            if (nType == 1 || nType == 5) {
                if ((pBytes[n + 3] & 0x60) == 0)
                    vecCandidates.push_back(i);
                break;
            }
        }
    }
    if (pnCandidates)
        *pnCandidates = int(vecCandidates.size());
    if (size_t(nPictures) > vecCandidates.size())
        return false;
    std::mt19937 rng(nSeed);
    std::set<size_t> setDone;
    while (setDone.size() < size_t(nPictures)) {
        const size_t i = vecCandidates[rng() % uint32_t(vecCandidates.size())];
        if (!setDone.insert(i).second)
            continue;
        const PesStart &st = vecStarts[i];
        setTimeAt(st.nPayload + 9, nFirstPts);
        if (ptsFlags(st) == 3)
            setTimeAt(st.nPayload + 14, nFirstPts);
    }
    return WriteAll(strDst, buf.data(), buf.size());
}

bool LoseTsPesStarts(const std::string &strSrc, const std::string &strDst, int nLost, uint32_t nSeed, int *pnStarts)
{
    std::vector<char> buf;
    if (nLost < 0 || !ReadAll(strSrc, &buf))
        return false;
    std::vector<size_t> vecStarts;
    for (const PesStart &st : VideoPesStarts(buf))
        vecStarts.push_back(st.nPacket);
    if (pnStarts)
        *pnStarts = int(vecStarts.size());
    // The first start carries the stream's first picture; the rest may go.
    if (vecStarts.size() < 2 || size_t(nLost) > vecStarts.size() - 1)
        return false;
    std::mt19937 rng(nSeed);
    std::set<size_t> setDone;
    while (setDone.size() < size_t(nLost)) {
        const size_t nPick = 1 + size_t(rng() % uint32_t(vecStarts.size() - 1));
        if (setDone.insert(nPick).second)
            buf[vecStarts[nPick] + 1] &= char(~0x40);
    }
    return WriteAll(strDst, buf.data(), buf.size());
}

} // namespace fixture
