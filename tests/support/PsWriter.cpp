/*
 * Writes an MPEG program stream to an AVIOContext. Open takes the stream list and must succeed
 * before Write; Finish comes last. Until each stream has delivered a packet, Write queues what it
 * gets, because one shared timestamp shift has to be worked out from the first DTS of each.
 * ReleaseHeld then settles that shift and sends the queue through WritePes, and later packets go
 * there directly. WritePes puts a pack header before each PES packet and repeats the stream map at
 * video keyframes.
 */
#include "tests/support/PsWriter.h"

#include <algorithm>
#include <climits>

namespace fixture::detail {

namespace {

// Program mux rate in units of 50 bytes/s: 10 Mbit/s, far above what a fixture carries.
constexpr uint32_t kMuxRate = 25000;
// A PES packet's length field counts at most 65535 bytes after it.
constexpr size_t kMaxPesBody = 65535;

// Bitwise CRC with the top bit first, starting from all ones, with no final inversion.
uint32_t Crc32Mpeg(const uint8_t *p, size_t n)
{
    uint32_t nCrc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        nCrc ^= uint32_t(p[i]) << 24;
        for (int b = 0; b < 8; ++b)
            nCrc = (nCrc & 0x80000000u) ? (nCrc << 1) ^ 0x04C11DB7u : nCrc << 1;
    }
    return nCrc;
}

// Spreads 33 bits over five bytes in groups of 3, 15 and 15, each closed by a marker bit of 1.
// With prefix 2, a time of 90000 gives 21 00 05 BF 21 in hex.
void PutTimestamp(std::vector<uint8_t> *pOut, int nPrefix, int64_t nTs)
{
    const uint64_t t = uint64_t(nTs) & ((uint64_t(1) << 33) - 1);
    pOut->push_back(uint8_t((nPrefix << 4) | (((t >> 30) & 7) << 1) | 1));
    pOut->push_back(uint8_t(t >> 22));
    pOut->push_back(uint8_t((((t >> 15) & 0x7F) << 1) | 1));
    pOut->push_back(uint8_t(t >> 7));
    pOut->push_back(uint8_t(((t & 0x7F) << 1) | 1));
}

// The position in the table is the code the ADTS header carries, so the order of the rates
// matters.
int AdtsRateIndex(int nRate)
{
    static const int kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};
    for (int i = 0; i < int(std::size(kRates)); ++i) {
        if (kRates[i] == nRate)
            return i;
    }
    return -1;
}

} // namespace

// Rates are checked before any member is set, which lets WritePes use the rate index without
// testing for -1.
bool CPsWriter::Open(AVIOContext *pIo, const std::vector<Stream> &vecStreams, std::string *pErr)
{
    for (const Stream &s : vecStreams) {
        if (s.bAdts && AdtsRateIndex(s.nSampleRate) < 0)
            return Failed("AAC in a program stream: no ADTS code for this sample rate", pErr);
    }
    m_pIo = pIo;
    m_vecStreams = vecStreams;
    // INT64_MIN marks a stream that has not delivered a packet yet.
    m_vecFirstDts.assign(vecStreams.size(), INT64_MIN);
    return true;
}

void CPsWriter::WritePackHeader(int64_t nScr)
{
    const uint64_t t = uint64_t(nScr) & ((uint64_t(1) << 33) - 1);
    const uint8_t a[14] = {
        0x00, 0x00, 0x01, 0xBA,
        uint8_t(0x44 | (((t >> 30) & 7) << 3) | ((t >> 28) & 3)),
        uint8_t(t >> 20),
        uint8_t((((t >> 15) & 0x1F) << 3) | 0x04 | ((t >> 13) & 3)),
        uint8_t(t >> 5),
        uint8_t(((t & 0x1F) << 3) | 0x04),   // SCR extension 0
        0x01,
        uint8_t(kMuxRate >> 14), uint8_t(kMuxRate >> 6), uint8_t(((kMuxRate & 0x3F) << 2) | 3),
        0xF8,                                // no stuffing
    };
    avio_write(m_pIo, a, sizeof a);
}

void CPsWriter::WriteSystemHeaderAndMap()
{
    int nAudio = 0, nVideo = 0;
    for (const Stream &s : m_vecStreams)
        (s.nStreamId >= 0xE0 ? nVideo : nAudio)++;

    std::vector<uint8_t> v = {0x00, 0x00, 0x01, 0xBB, 0, 0};
    v.push_back(uint8_t(0x80 | (kMuxRate >> 15)));
    v.push_back(uint8_t(kMuxRate >> 7));
    v.push_back(uint8_t(((kMuxRate & 0x7F) << 1) | 1));
    v.push_back(uint8_t(nAudio << 2));
    v.push_back(uint8_t(0xE0 | nVideo));
    v.push_back(0x7F);
    for (const Stream &s : m_vecStreams) {
        const bool bVideo = s.nStreamId >= 0xE0;
        const int nScale = bVideo ? 1 : 0;            // 1024-byte or 128-byte units
        const int nBound = bVideo ? 232 : 32;
        v.push_back(s.nStreamId);
        v.push_back(uint8_t(0xC0 | (nScale << 5) | (nBound >> 8)));
        v.push_back(uint8_t(nBound));
    }
    // The length leaves out the start code and the length field itself, six bytes together.
    v[4] = uint8_t((v.size() - 6) >> 8);
    v[5] = uint8_t(v.size() - 6);
    avio_write(m_pIo, v.data(), int(v.size()));

    std::vector<uint8_t> m = {0x00, 0x00, 0x01, 0xBC, 0, 0};
    m.push_back(uint8_t(0xE0 | (m_nMapVersion & 0x1F)));   // current, version
    m.push_back(0xFF);
    m.push_back(0);                                         // no program descriptors
    m.push_back(0);
    const size_t nMapLen = 4 * m_vecStreams.size();
    m.push_back(uint8_t(nMapLen >> 8));
    m.push_back(uint8_t(nMapLen));
    for (const Stream &s : m_vecStreams) {
        m.push_back(s.nStreamType);
        m.push_back(s.nStreamId);
        m.push_back(0);
        m.push_back(0);
    }
    // Counts the four CRC bytes that are still to be appended: with two streams m holds 20 bytes
    // here, so the length is 18.
    const size_t nLength = m.size() - 6 + 4;
    m[4] = uint8_t(nLength >> 8);
    m[5] = uint8_t(nLength);
    // The CRC covers the length bytes too, so they must be filled in first.
    const uint32_t nCrc = Crc32Mpeg(m.data(), m.size());
    for (int i = 3; i >= 0; --i)
        m.push_back(uint8_t(nCrc >> (8 * i)));
    avio_write(m_pIo, m.data(), int(m.size()));
    m_bMapWritten = true;
}

void CPsWriter::WritePes(int nStream, const uint8_t *pData, size_t nSize, int64_t nPts, int64_t nDts, bool bKey)
{
    const Stream &s = m_vecStreams[size_t(nStream)];
    std::vector<uint8_t> vecUnit;
    if (s.bAdts) {
        // The ADTS frame length includes its own seven header bytes.
        const size_t nLen = nSize + 7;
        const int nRate = AdtsRateIndex(s.nSampleRate);
        vecUnit = {0xFF, 0xF1,   // MPEG-4, layer 0, no CRC
                   uint8_t(((s.nAacObjectType - 1) << 6) | (nRate << 2) | ((s.nChannels >> 2) & 1)),
                   uint8_t(((s.nChannels & 3) << 6) | ((nLen >> 11) & 3)),
                   uint8_t(nLen >> 3),
                   uint8_t(((nLen & 7) << 5) | 0x1F),
                   0xFC};
        vecUnit.insert(vecUnit.end(), pData, pData + nSize);
        // From here pData points into vecUnit, which has to outlive the loop below.
        pData = vecUnit.data();
        nSize = vecUnit.size();
    }

    // The clock reference must not run ahead of the data it announces.
    m_nLastScr = std::max(m_nLastScr, std::max<int64_t>(0, nDts - 9000));
    const bool bVideo = s.nStreamId >= 0xE0;
    size_t nDone = 0;
    bool bFirst = true;
    // Testing bFirst lets an empty unit still produce one packet, with its timestamps.
    while (bFirst || nDone < nSize) {
        WritePackHeader(m_nLastScr);
        if (bFirst && (!m_bMapWritten || (bVideo && bKey)))
            WriteSystemHeaderAndMap();
        std::vector<uint8_t> h = {0x00, 0x00, 0x01, s.nStreamId, 0, 0,
                                  uint8_t(0x80 | (bFirst ? 0x04 : 0x00)), 0x00, 0x00};
        if (bFirst) {
            // A lone PTS has prefix 2; when the DTS differs, both are written, with prefixes 3 and
            // 1.
            if (nDts != nPts) {
                h[7] = 0xC0;
                PutTimestamp(&h, 3, nPts);
                PutTimestamp(&h, 1, nDts);
            } else {
                h[7] = 0x80;
                PutTimestamp(&h, 2, nPts);
            }
            h[8] = uint8_t(h.size() - 9);
        }
        // Header bytes after the length field use up part of the 65535. With only a PTS that is 8
        // bytes, so a 100000-byte unit is split into 65527 and 34473.
        const size_t nChunk = std::min(nSize - nDone, kMaxPesBody - (h.size() - 6));
        const size_t nBody = h.size() - 6 + nChunk;
        h[4] = uint8_t(nBody >> 8);
        h[5] = uint8_t(nBody);
        avio_write(m_pIo, h.data(), int(h.size()));
        avio_write(m_pIo, pData + nDone, int(nChunk));
        nDone += nChunk;
        bFirst = false;
    }
}

void CPsWriter::ReleaseHeld()
{
    // Starting from 0 means the shift is never negative: first DTS values of -1024 and 0 give a
    // shift of 1024, while 500 and 900 give none.
    int64_t nEarliest = 0;
    for (int64_t n : m_vecFirstDts) {
        if (n != INT64_MIN)
            nEarliest = std::min(nEarliest, n);
    }
    m_nShift = -nEarliest;
    m_bShiftKnown = true;
    for (const Pending &p : m_queHeld)
        WritePes(p.nStream, p.vecData.data(), p.vecData.size(), p.nPts + m_nShift, p.nDts + m_nShift, p.bKey);
    m_queHeld.clear();
}

bool CPsWriter::Write(int nStream, const uint8_t *pData, size_t nSize, int64_t nPts, int64_t nDts, bool bKey,
                      std::string *pErr)
{
    if (nStream < 0 || size_t(nStream) >= m_vecStreams.size())
        return Failed("program stream: no such stream", pErr);
    if (m_bShiftKnown) {
        WritePes(nStream, pData, nSize, nPts + m_nShift, nDts + m_nShift, bKey);
    } else {
        if (m_vecFirstDts[size_t(nStream)] == INT64_MIN)
            m_vecFirstDts[size_t(nStream)] = nDts;
        // The payload is copied, since the packet is written only after this call has returned.
        m_queHeld.push_back(Pending{nStream, std::vector<uint8_t>(pData, pData + nSize), nPts, nDts, bKey});
        // Once no stream is left without a first DTS, the whole queue goes out, this packet
        // included.
        if (std::find(m_vecFirstDts.begin(), m_vecFirstDts.end(), INT64_MIN) == m_vecFirstDts.end())
            ReleaseHeld();
    }
    return m_pIo->error >= 0 || Failed("program stream: write error", pErr);
}

bool CPsWriter::Finish(std::string *pErr)
{
    // A stream that never delivered a packet would otherwise keep the others' packets in the
    // queue.
    if (!m_bShiftKnown)
        ReleaseHeld();
    static const uint8_t kEnd[4] = {0x00, 0x00, 0x01, 0xB9};
    avio_write(m_pIo, kEnd, sizeof kEnd);
    return m_pIo->error >= 0 || Failed("program stream: write error", pErr);
}

// Returns false in every case, so callers can report and return in one expression; pErr may be
// null.
bool CPsWriter::Failed(const char *szWhy, std::string *pErr)
{
    if (pErr)
        *pErr = szWhy;
    return false;
}

} // namespace fixture::detail
