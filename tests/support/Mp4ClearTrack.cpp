// An encrypted MP4 copied with its video track put back in clear. AES-CTR keeps every sample's size,
// so the samples decrypted by libavformat (which tells each one's place in the file) go back where
// their ciphertext was, and the video track's encryption boxes are renamed 'free' (same sizes): no
// offset in the file moves, the sound track stays encrypted as it was.
#include "tests/support/MediaFixture.h"

#include "engine/common/Encryption.h"
#include "engine/tools/EncryptRemux.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstring>
#include <fstream>
#include <iterator>

namespace fixture {

namespace {

bool Fail(std::string *pErr, const std::string &strWhy)
{
    if (pErr)
        *pErr = strWhy;
    return false;
}

uint32_t Be32(const std::vector<char> &buf, size_t nAt)
{
    const auto *p = reinterpret_cast<const unsigned char *>(buf.data() + nAt);
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

constexpr uint32_t Tag(const char (&sz)[5])
{
    return uint32_t(uint8_t(sz[0])) << 24 | uint32_t(uint8_t(sz[1])) << 16 | uint32_t(uint8_t(sz[2])) << 8
           | uint8_t(sz[3]);
}

struct Box
{
    uint32_t nType = 0;
    size_t nAt = 0;     // the box's first byte (its size field)
    size_t nBody = 0;   // the first byte after its header
    size_t nEnd = 0;
};

// The boxes in [nBegin, nEnd); false when one does not fit.
bool Children(const std::vector<char> &buf, size_t nBegin, size_t nEnd, std::vector<Box> *pOut)
{
    pOut->clear();
    for (size_t nAt = nBegin; nAt + 8 <= nEnd;) {
        Box b;
        b.nAt = nAt;
        b.nType = Be32(buf, nAt + 4);
        uint64_t nSize = Be32(buf, nAt);
        b.nBody = nAt + 8;
        if (nSize == 1) {
            if (nAt + 16 > nEnd)
                return false;
            nSize = uint64_t(Be32(buf, nAt + 8)) << 32 | Be32(buf, nAt + 12);
            b.nBody = nAt + 16;
        } else if (nSize == 0) {
            nSize = nEnd - nAt;
        }
        if (nSize < b.nBody - nAt || nSize > nEnd - nAt)
            return false;
        b.nEnd = nAt + size_t(nSize);
        pOut->push_back(b);
        nAt = b.nEnd;
    }
    return true;
}

const Box *Find(const std::vector<Box> &vec, uint32_t nType)
{
    for (const Box &b : vec)
        if (b.nType == nType)
            return &b;
    return nullptr;
}

void Rename(std::vector<char> *pBuf, const Box &b, uint32_t nType)
{
    for (int i = 0; i < 4; ++i)
        (*pBuf)[b.nAt + 4 + size_t(i)] = char(nType >> (24 - 8 * i));
}

// Inside the video trak's sample table: the sample entry 'encv' takes its original format back
// (from 'frma'), and every box that tells a reader the samples are encrypted becomes 'free'.
bool ClearVideoTrak(std::vector<char> *pBuf, const Box &stbl, std::string *pErr)
{
    std::vector<Box> vecStbl;
    if (!Children(*pBuf, stbl.nBody, stbl.nEnd, &vecStbl))
        return Fail(pErr, "damaged sample table");
    const Box *pStsd = Find(vecStbl, Tag("stsd"));
    // stsd: version and flags, entry count, then the entries.
    std::vector<Box> vecEntries;
    if (!pStsd || !Children(*pBuf, pStsd->nBody + 8, pStsd->nEnd, &vecEntries) || vecEntries.empty())
        return Fail(pErr, "no video sample entry");
    for (const Box &entry : vecEntries) {
        if (entry.nType != Tag("encv"))
            return Fail(pErr, "the video sample entry is not encrypted");
        // A visual sample entry's own fields take 78 bytes before its boxes.
        std::vector<Box> vecInner;
        if (!Children(*pBuf, entry.nBody + 78, entry.nEnd, &vecInner))
            return Fail(pErr, "damaged video sample entry");
        const Box *pSinf = Find(vecInner, Tag("sinf"));
        std::vector<Box> vecSinf;
        const Box *pFrma = nullptr;
        if (pSinf && Children(*pBuf, pSinf->nBody, pSinf->nEnd, &vecSinf))
            pFrma = Find(vecSinf, Tag("frma"));
        if (!pFrma || pFrma->nEnd - pFrma->nBody < 4)
            return Fail(pErr, "the video sample entry has no original format");
        Rename(pBuf, entry, Be32(*pBuf, pFrma->nBody));
        Rename(pBuf, *pSinf, Tag("free"));
    }
    for (const Box &b : vecStbl) {
        bool bEncryption = b.nType == Tag("senc") || b.nType == Tag("saiz") || b.nType == Tag("saio");
        // Sample groups of the 'seig' kind carry per-sample encryption too (grouping type after
        // version and flags).
        if ((b.nType == Tag("sgpd") || b.nType == Tag("sbgp")) && b.nBody + 8 <= b.nEnd)
            bEncryption = Be32(*pBuf, b.nBody + 4) == Tag("seig");
        if (bEncryption)
            Rename(pBuf, b, Tag("free"));
    }
    return true;
}

// Writes the decrypted video samples over their ciphertext in buf.
bool DecryptVideoSamples(const std::string &strSrc, const std::string &strKey, std::vector<char> *pBuf,
                         std::string *pErr)
{
    lumivue::KeyBlock block{};
    std::string strWhy;
    if (lumivue::KeyBlockFromText(strKey, &block, &strWhy) != lumivue::EncryptStatus::Ok)
        return Fail(pErr, "unusable key: " + strWhy);
    // The demuxer decrypts with whatever key it is given: a wrong one would give garbage pictures.
    lumivue::KeyId kid{};
    if (lumivue::ProbeEncryption(strSrc, &kid) != lumivue::EncryptionProbe::Encrypted
        || kid != lumivue::DeriveKeyId(block))
        return Fail(pErr, "not encrypted under this key");
    std::string strHex = lumivue::KeyToHex(block.data(), block.size());
    AVDictionary *pOpts = nullptr;
    av_dict_set(&pOpts, "decryption_key", strHex.c_str(), 0);
    lumivue::WipeBytes(strHex.data(), strHex.size());
    lumivue::WipeBytes(block.data(), block.size());
    AVFormatContext *pFmt = nullptr;
    const int nOpen = avformat_open_input(&pFmt, strSrc.c_str(), nullptr, &pOpts);
    av_dict_free(&pOpts);
    if (nOpen < 0)
        return Fail(pErr, "cannot open " + strSrc);
    const int nVideo = av_find_best_stream(pFmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    bool bOk = nVideo >= 0;
    int64_t nSamples = 0;
    AVPacket *pPkt = av_packet_alloc();
    while (bOk && pPkt && av_read_frame(pFmt, pPkt) >= 0) {
        if (pPkt->stream_index == nVideo) {
            bOk = pPkt->pos >= 0 && size_t(pPkt->pos) + size_t(pPkt->size) <= pBuf->size()
                  && !av_packet_get_side_data(pPkt, AV_PKT_DATA_ENCRYPTION_INFO, nullptr);
            if (bOk) {
                std::memcpy(pBuf->data() + pPkt->pos, pPkt->data, size_t(pPkt->size));
                ++nSamples;
            }
        }
        av_packet_unref(pPkt);
    }
    // One packet per sample of the track, else a sample was left encrypted or written twice.
    bOk = bOk && pPkt && nSamples > 0 && nSamples == pFmt->streams[nVideo]->nb_frames;
    av_packet_free(&pPkt);
    avformat_close_input(&pFmt);
    return bOk || Fail(pErr, "the video samples could not be read back decrypted");
}

} // namespace

bool ClearVideoTrack(const std::string &strSrc, const std::string &strDst, const std::string &strKey,
                     std::string *pErr)
{
    std::vector<char> buf;
    {
        std::ifstream in(strSrc, std::ios::binary);
        if (!in)
            return Fail(pErr, "cannot read " + strSrc);
        buf.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (!DecryptVideoSamples(strSrc, strKey, &buf, pErr))
        return false;
    std::vector<Box> vecTop, vecMoov, vecTrak, vecMdia, vecMinf;
    const Box *pMoov = nullptr;
    if (!Children(buf, 0, buf.size(), &vecTop) || !(pMoov = Find(vecTop, Tag("moov")))
        || !Children(buf, pMoov->nBody, pMoov->nEnd, &vecMoov))
        return Fail(pErr, "no movie box");
    int nVideoTraks = 0;
    for (const Box &trak : vecMoov) {
        if (trak.nType != Tag("trak"))
            continue;
        const Box *pMdia = nullptr, *pHdlr = nullptr, *pMinf = nullptr, *pStbl = nullptr;
        if (!Children(buf, trak.nBody, trak.nEnd, &vecTrak) || !(pMdia = Find(vecTrak, Tag("mdia")))
            || !Children(buf, pMdia->nBody, pMdia->nEnd, &vecMdia) || !(pHdlr = Find(vecMdia, Tag("hdlr")))
            || pHdlr->nBody + 12 > pHdlr->nEnd)
            return Fail(pErr, "damaged track");
        // hdlr: version and flags, pre_defined, then the handler type.
        if (Be32(buf, pHdlr->nBody + 8) != Tag("vide"))
            continue;
        if (!(pMinf = Find(vecMdia, Tag("minf"))) || !Children(buf, pMinf->nBody, pMinf->nEnd, &vecMinf)
            || !(pStbl = Find(vecMinf, Tag("stbl"))))
            return Fail(pErr, "damaged video track");
        if (!ClearVideoTrak(&buf, *pStbl, pErr))
            return false;
        ++nVideoTraks;
    }
    if (nVideoTraks != 1)
        return Fail(pErr, "not one video track");
    std::ofstream out(strDst, std::ios::binary | std::ios::trunc);
    out.write(buf.data(), std::streamsize(buf.size()));
    out.close();
    return bool(out) || Fail(pErr, "cannot write " + strDst);
}

} // namespace fixture
