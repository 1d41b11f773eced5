// Encrypted MP4s with part of them put back in clear: the video track of a whole file, or the first
// fragments of a fragmented one. AES-CTR keeps every sample's size, so the samples decrypted by
// libavformat (which tells each one's place in the file) go back where their ciphertext was, and
// the boxes that say they are encrypted are renamed 'free' (same sizes): no offset in the file
// moves, and what is not put back in clear stays encrypted as it was.
#include "tests/support/MediaFixture.h"

#include "engine/common/Encryption.h"
#include "engine/tools/EncryptRemux.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/aes_ctr.h>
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

bool ReadFile(const std::string &strPath, std::vector<char> *pBuf)
{
    std::ifstream in(strPath, std::ios::binary);
    if (!in)
        return false;
    pBuf->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool WriteFile(const std::string &strPath, const std::vector<char> &buf)
{
    std::ofstream out(strPath, std::ios::binary | std::ios::trunc);
    out.write(buf.data(), std::streamsize(buf.size()));
    out.close();
    return bool(out);
}

void PutBe32(std::vector<char> *pBuf, size_t nAt, uint32_t n)
{
    for (int i = 0; i < 4; ++i)
        (*pBuf)[nAt + size_t(i)] = char(n >> (24 - 8 * i));
}

void AppendBe32(std::vector<char> *pBuf, uint32_t n)
{
    pBuf->resize(pBuf->size() + 4);
    PutBe32(pBuf, pBuf->size() - 4, n);
}

std::vector<char> MakeBox(uint32_t nType, const std::vector<char> &body)
{
    std::vector<char> box;
    AppendBe32(&box, uint32_t(body.size() + 8));
    AppendBe32(&box, nType);
    box.insert(box.end(), body.begin(), body.end());
    return box;
}

// Inserts bytes at nAt and grows each of the boxes that hold that place (given by their starts).
void InsertInto(std::vector<char> *pBuf, size_t nAt, const std::vector<char> &insert, const std::vector<size_t> &vecHolders)
{
    pBuf->insert(pBuf->begin() + std::ptrdiff_t(nAt), insert.begin(), insert.end());
    for (size_t nBox : vecHolders)
        PutBe32(pBuf, nBox, Be32(*pBuf, nBox) + uint32_t(insert.size()));
}

// The streams of strSrc copied into an MP4 fragmented at each keyframe, with a segment index per
// track at its start, in the clear.
bool WriteFragmented(const std::string &strSrc, const std::string &strDst, std::string *pErr)
{
    AVFormatContext *pIn = nullptr, *pOut = nullptr;
    bool bOk = avformat_open_input(&pIn, strSrc.c_str(), nullptr, nullptr) >= 0
               && avformat_find_stream_info(pIn, nullptr) >= 0
               && avformat_alloc_output_context2(&pOut, nullptr, "mp4", strDst.c_str()) >= 0 && pOut;
    for (unsigned i = 0; bOk && i < pIn->nb_streams; ++i) {
        AVStream *pOs = avformat_new_stream(pOut, nullptr);
        bOk = pOs && avcodec_parameters_copy(pOs->codecpar, pIn->streams[i]->codecpar) >= 0;
        if (bOk) {
            pOs->codecpar->codec_tag = 0;
            pOs->time_base = pIn->streams[i]->time_base;
        }
    }
    AVDictionary *pOpts = nullptr;
    // The segment index at the start names every fragment, which libavformat then reads one by one
    // as it plays (it reads them all ahead otherwise, and tells each sample of one fragment with
    // the encryption of another).
    av_dict_set(&pOpts, "movflags", "frag_keyframe+empty_moov+default_base_moof+global_sidx", 0);
    bOk = bOk && avio_open(&pOut->pb, strDst.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(pOut, &pOpts) >= 0;
    av_dict_free(&pOpts);
    AVPacket *pPkt = bOk ? av_packet_alloc() : nullptr;
    while (pPkt && av_read_frame(pIn, pPkt) >= 0) {
        av_packet_rescale_ts(pPkt, pIn->streams[pPkt->stream_index]->time_base, pOut->streams[pPkt->stream_index]->time_base);
        pPkt->pos = -1;
        if (av_interleaved_write_frame(pOut, pPkt) < 0)
            bOk = false;
    }
    av_packet_free(&pPkt);
    bOk = bOk && av_write_trailer(pOut) >= 0;
    if (pOut) {
        if (pOut->pb)
            bOk = avio_closep(&pOut->pb) >= 0 && bOk;
        avformat_free_context(pOut);
    }
    avformat_close_input(&pIn);
    return bOk || Fail(pErr, "cannot write a fragmented copy of " + strSrc);
}

// The video track's sample entry becomes 'encv' with a scheme of cenc under the key ID: the track
// says it may be encrypted; which samples are is told fragment by fragment. Returns its track ID.
bool MarkVideoTrackEncrypted(std::vector<char> *pBuf, const lumivue::KeyId &kid, uint32_t *pnTrackId, std::string *pErr)
{
    std::vector<Box> vecTop, vecMoov, vecTrak, vecMdia, vecMinf, vecStbl, vecEntries;
    const Box *pMoov = nullptr;
    if (!Children(*pBuf, 0, pBuf->size(), &vecTop) || !(pMoov = Find(vecTop, Tag("moov")))
        || !Children(*pBuf, pMoov->nBody, pMoov->nEnd, &vecMoov))
        return Fail(pErr, "no movie box");
    for (const Box &trak : vecMoov) {
        const Box *pTkhd = nullptr, *pMdia = nullptr, *pHdlr = nullptr, *pMinf = nullptr, *pStbl = nullptr, *pStsd = nullptr;
        if (trak.nType != Tag("trak") || !Children(*pBuf, trak.nBody, trak.nEnd, &vecTrak)
            || !(pTkhd = Find(vecTrak, Tag("tkhd"))) || !(pMdia = Find(vecTrak, Tag("mdia")))
            || !Children(*pBuf, pMdia->nBody, pMdia->nEnd, &vecMdia) || !(pHdlr = Find(vecMdia, Tag("hdlr")))
            || Be32(*pBuf, pHdlr->nBody + 8) != Tag("vide"))
            continue;
        if (!(pMinf = Find(vecMdia, Tag("minf"))) || !Children(*pBuf, pMinf->nBody, pMinf->nEnd, &vecMinf)
            || !(pStbl = Find(vecMinf, Tag("stbl"))) || !Children(*pBuf, pStbl->nBody, pStbl->nEnd, &vecStbl)
            || !(pStsd = Find(vecStbl, Tag("stsd"))) || !Children(*pBuf, pStsd->nBody + 8, pStsd->nEnd, &vecEntries)
            || vecEntries.size() != 1)
            return Fail(pErr, "damaged video track");
        // tkhd: version and flags, two times (4 or 8 bytes each), then the track ID.
        *pnTrackId = Be32(*pBuf, pTkhd->nBody + ((*pBuf)[pTkhd->nBody] == 1 ? 20 : 12));
        const Box entry = vecEntries.front();
        std::vector<char> frma, schm, tenc;
        AppendBe32(&frma, entry.nType);
        AppendBe32(&schm, 0);
        AppendBe32(&schm, Tag("cenc"));
        AppendBe32(&schm, 0x00010000);
        // tenc, version 0: two reserved bytes, not protected by default (the fragments that are
        // say so with their 'senc'), 8-byte IVs, the key ID.
        AppendBe32(&tenc, 0);
        tenc.insert(tenc.end(), {0, 0, 0, 8});
        tenc.insert(tenc.end(), kid.begin(), kid.end());
        std::vector<char> sinfBody = MakeBox(Tag("frma"), frma);
        const std::vector<char> schmBox = MakeBox(Tag("schm"), schm), schiBox = MakeBox(Tag("schi"), MakeBox(Tag("tenc"), tenc));
        sinfBody.insert(sinfBody.end(), schmBox.begin(), schmBox.end());
        sinfBody.insert(sinfBody.end(), schiBox.begin(), schiBox.end());
        Rename(pBuf, entry, Tag("encv"));
        InsertInto(pBuf, entry.nEnd, MakeBox(Tag("sinf"), sinfBody),
                   {entry.nAt, pStsd->nAt, pStbl->nAt, pMinf->nAt, pMdia->nAt, trak.nAt, pMoov->nAt});
        return true;
    }
    return Fail(pErr, "no video track");
}

// Encrypts the video samples of the fragment at nMoof (AES-128-CTR, an IV of its own for each)
// and adds the 'senc' box that tells them; the fragment's sample offsets follow the box, whose
// size goes to *pnGrown.
bool EncryptFragment(std::vector<char> *pBuf, size_t nMoof, uint32_t nTrackId, struct AVAESCTR *pAes, uint32_t nFragment,
                     uint32_t *pnGrown, std::string *pErr)
{
    std::vector<Box> vecTop, vecMoof, vecTraf;
    if (!Children(*pBuf, nMoof, pBuf->size(), &vecTop) || vecTop.empty() || vecTop.front().nType != Tag("moof")
        || !Children(*pBuf, vecTop.front().nBody, vecTop.front().nEnd, &vecMoof))
        return Fail(pErr, "damaged fragment");
    const Box moof = vecTop.front();
    std::vector<size_t> vecTruns;
    const Box *pVideoTraf = nullptr;
    std::vector<char> senc;
    for (const Box &traf : vecMoof) {
        const Box *pTfhd = nullptr, *pTrun = nullptr;
        if (traf.nType != Tag("traf") || !Children(*pBuf, traf.nBody, traf.nEnd, &vecTraf)
            || !(pTfhd = Find(vecTraf, Tag("tfhd"))) || !(pTrun = Find(vecTraf, Tag("trun"))))
            continue;
        const uint32_t nTfhdFlags = Be32(*pBuf, pTfhd->nBody) & 0xFFFFFF;
        const uint32_t nTrunFlags = Be32(*pBuf, pTrun->nBody) & 0xFFFFFF;
        if ((nTfhdFlags & 0x1) || !(nTrunFlags & 0x1))
            return Fail(pErr, "a fragment whose samples are not placed from its own start");
        vecTruns.push_back(pTrun->nBody + 8);
        if (Be32(*pBuf, pTfhd->nBody + 4) != nTrackId)
            continue;
        // tfhd: the default sample size after the optional fields before it.
        size_t nAt = pTfhd->nBody + 8;
        nAt += (nTfhdFlags & 0x2) ? 4 : 0;
        nAt += (nTfhdFlags & 0x8) ? 4 : 0;
        const uint32_t nDefaultSize = (nTfhdFlags & 0x10) ? Be32(*pBuf, nAt) : 0;
        const uint32_t nCount = Be32(*pBuf, pTrun->nBody + 4);
        size_t nSample = moof.nAt + size_t(int32_t(Be32(*pBuf, pTrun->nBody + 8)));
        size_t nEntry = pTrun->nBody + 12 + ((nTrunFlags & 0x4) ? 4 : 0);
        AppendBe32(&senc, 0);
        AppendBe32(&senc, nCount);
        for (uint32_t i = 0; i < nCount; ++i) {
            size_t nField = nEntry + ((nTrunFlags & 0x100) ? 4 : 0);
            const uint32_t nSize = (nTrunFlags & 0x200) ? Be32(*pBuf, nField) : nDefaultSize;
            nEntry += 4 * size_t(((nTrunFlags & 0x100) != 0) + ((nTrunFlags & 0x200) != 0) + ((nTrunFlags & 0x400) != 0)
                                 + ((nTrunFlags & 0x800) != 0));
            if (nSample + nSize > pBuf->size())
                return Fail(pErr, "a sample past the end");
            std::vector<char> iv;
            AppendBe32(&iv, nFragment);
            AppendBe32(&iv, i);
            av_aes_ctr_set_iv(pAes, reinterpret_cast<const uint8_t *>(iv.data()));
            auto *p = reinterpret_cast<uint8_t *>(pBuf->data() + nSample);
            av_aes_ctr_crypt(pAes, p, p, int(nSize));
            senc.insert(senc.end(), iv.begin(), iv.end());
            nSample += nSize;
        }
        pVideoTraf = &traf;
    }
    if (!pVideoTraf)
        return Fail(pErr, "a fragment without video");
    const std::vector<char> box = MakeBox(Tag("senc"), senc);
    for (size_t nOffset : vecTruns)
        PutBe32(pBuf, nOffset, Be32(*pBuf, nOffset) + uint32_t(box.size()));
    InsertInto(pBuf, pVideoTraf->nEnd, box, {pVideoTraf->nAt, moof.nAt});
    *pnGrown = uint32_t(box.size());
    return true;
}

// Grows the size the segment index at nSidx gives its reference nRef (a fragment) by nGrown.
bool GrowIndexedFragment(std::vector<char> *pBuf, const Box &sidx, size_t nRef, size_t nRefs, uint32_t nGrown,
                         std::string *pErr)
{
    // Version and flags, reference ID, timescale, earliest time and first offset (4 or 8 bytes
    // each by version), 2 reserved bytes, the count, then 12 bytes per reference.
    const size_t nCountAt = sidx.nBody + 12 + ((*pBuf)[sidx.nBody] == 0 ? 8 : 16) + 2;
    const size_t nCount = size_t(uint8_t((*pBuf)[nCountAt])) << 8 | uint8_t((*pBuf)[nCountAt + 1]);
    if (nCount != nRefs)
        return Fail(pErr, "a segment index that does not name each fragment");
    const size_t nAt = nCountAt + 2 + 12 * nRef;
    PutBe32(pBuf, nAt, Be32(*pBuf, nAt) + nGrown);
    return true;
}

} // namespace

bool ClearLeadMp4(const std::string &strSrc, const std::string &strDst, const std::string &strKey, int nClearFragments,
                  std::string *pErr)
{
    lumivue::KeyBlock block{};
    std::string strWhy;
    if (lumivue::KeyBlockFromText(strKey, &block, &strWhy) != lumivue::EncryptStatus::Ok)
        return Fail(pErr, "unusable key: " + strWhy);
    std::vector<char> buf;
    uint32_t nTrackId = 0;
    bool bOk = WriteFragmented(strSrc, strDst, pErr);
    if (bOk && !ReadFile(strDst, &buf))
        bOk = Fail(pErr, "cannot read back " + strDst);
    bOk = bOk && MarkVideoTrackEncrypted(&buf, lumivue::DeriveKeyId(block), &nTrackId, pErr);
    if (!bOk) {
        lumivue::WipeBytes(block.data(), block.size());
        return false;
    }
    std::vector<Box> vecTop, vecIndexes;
    std::vector<size_t> vecFragments;
    if (Children(buf, 0, buf.size(), &vecTop))
        for (const Box &b : vecTop) {
            if (b.nType == Tag("moof"))
                vecFragments.push_back(b.nAt);
            else if (b.nType == Tag("sidx"))
                vecIndexes.push_back(b);
        }
    // The random-access index at the end names the fragments' old places: it goes.
    if (!vecTop.empty() && vecTop.back().nType == Tag("mfra"))
        buf.resize(vecTop.back().nAt);
    const size_t nClear = nClearFragments < 0 ? vecFragments.size() : size_t(nClearFragments);
    struct AVAESCTR *pAes = av_aes_ctr_alloc();
    bOk = pAes && av_aes_ctr_init(pAes, block.data()) == 0;
    lumivue::WipeBytes(block.data(), block.size());
    if (vecFragments.size() < 2 || nClear > vecFragments.size() || vecIndexes.empty()
        || vecIndexes.back().nEnd > vecFragments.front())
        bOk = bOk && Fail(pErr, "too few fragments, or no segment index before them");
    // From the last fragment back, so that the places of those before (and of the indexes) stay.
    for (size_t k = vecFragments.size(); bOk && k-- > nClear;) {
        uint32_t nGrown = 0;
        bOk = EncryptFragment(&buf, vecFragments[k], nTrackId, pAes, uint32_t(k), &nGrown, pErr);
        for (const Box &sidx : vecIndexes)
            bOk = bOk && GrowIndexedFragment(&buf, sidx, k, vecFragments.size(), nGrown, pErr);
    }
    av_aes_ctr_free(pAes);
    return bOk && (WriteFile(strDst, buf) || Fail(pErr, "cannot write " + strDst));
}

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
