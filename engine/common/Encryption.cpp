#include "engine/common/Encryption.h"

#include "engine/common/MediaOpen.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/encryption_info.h>
#include <libavutil/sha.h>
}

#include <cstring>

namespace lumivue {

namespace {

// 24 bytes: the label and two zeros, so the hashed message has a fixed layout.
constexpr uint8_t kKeyIdLabel[24] = {'l', 'u', 'm', 'i', 'v', 'u', 'e', '-', 'c', 'e', 'n', 'c',
                                     '-', 'k', 'e', 'y', '-', 'i', 'd', '-', 'v', '1', 0, 0};

// Samples read before a file without encryption info counts as clear: every track's first
// sample comes well within this many packets in any interleaving a muxer writes.
constexpr int kProbePackets = 64;

} // namespace

void WipeBytes(void *p, size_t n)
{
    if (!p || n == 0)
        return;
    volatile uint8_t *pv = static_cast<volatile uint8_t *>(p);
    while (n--)
        *pv++ = 0;
}

KeyId DeriveKeyId(const KeyBlock &block)
{
    uint8_t aHash[32] = {};
    KeyId id{};
    AVSHA *pSha = av_sha_alloc();
    if (!pSha || av_sha_init(pSha, 256) < 0) {
        av_free(pSha);
        return id;   // all zeros: no file written by us has this ID, so every key is refused
    }
    av_sha_update(pSha, kKeyIdLabel, sizeof kKeyIdLabel);
    av_sha_update(pSha, block.data(), block.size());
    av_sha_final(pSha, aHash);
    // The context held the block's bytes in its buffer.
    WipeBytes(pSha, size_t(av_sha_size));
    av_free(pSha);
    std::memcpy(id.data(), aHash, id.size());
    WipeBytes(aHash, sizeof aHash);
    return id;
}

bool PacketKeyId(const AVPacket *pPkt, KeyId *pKeyId)
{
    if (!pPkt)
        return false;
    size_t nSize = 0;
    const uint8_t *pSide = av_packet_get_side_data(pPkt, AV_PKT_DATA_ENCRYPTION_INFO, &nSize);
    if (!pSide || nSize == 0)
        return false;
    AVEncryptionInfo *pInfo = av_encryption_info_get_side_data(pSide, nSize);
    if (!pInfo)
        return false;
    const bool bOk = pInfo->key_id && pInfo->key_id_size == kKeyBlockSize;
    if (bOk && pKeyId)
        std::memcpy(pKeyId->data(), pInfo->key_id, kKeyBlockSize);
    av_encryption_info_free(pInfo);
    return bOk;
}

EncryptionProbe ProbeEncryption(const std::string &strPathUtf8, KeyId *pKeyId)
{
    // The engine's guarded open (MediaOpen.h): what no library reads is Unreadable here too. A
    // recorder file holds an MPEG-PS or MPEG-TS payload, which has no cenc; only the MOV family can
    // carry it.
    CGuardedInput in;
    if (in.OpenDemuxer(strPathUtf8, nullptr) != MediaRefusal::None)
        return EncryptionProbe::Unreadable;
    if (!in.FormatIs("mov"))
        return EncryptionProbe::Clear;
    AVFormatContext *pFmt = in.Fmt();

    AVPacket *pPkt = av_packet_alloc();
    if (!pPkt)
        return EncryptionProbe::Unreadable;
    EncryptionProbe eResult = EncryptionProbe::Unreadable;
    for (int i = 0; i < kProbePackets; ++i) {
        const int nRead = av_read_frame(pFmt, pPkt);
        if (nRead < 0)
            break;
        const bool bEncrypted = PacketKeyId(pPkt, pKeyId);
        av_packet_unref(pPkt);
        if (bEncrypted) {
            eResult = EncryptionProbe::Encrypted;
            break;
        }
        eResult = EncryptionProbe::Clear;
    }
    av_packet_free(&pPkt);
    return eResult;
}

std::string KeyToHex(const uint8_t *p, size_t n)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string str;
    str.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        str.push_back(kDigits[p[i] >> 4]);
        str.push_back(kDigits[p[i] & 15]);
    }
    return str;
}

} // namespace lumivue
