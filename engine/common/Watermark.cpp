/*
 * Turns a watermark record into the 36-byte SEI payload and back, and wraps that payload in a NAL
 * unit for the writer. WriteWatermarkPayload and ParseWatermarkPayload mirror each other byte for
 * byte, so a change to one offset must be made in both. The time travels through them as one
 * packed number; only the pack and unpack functions look inside it. Nothing here keeps state
 * between calls.
 */
#include "engine/common/Watermark.h"

#include <algorithm>
#include <cstring>

namespace lumivue {

namespace {

void PutBe32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (24 - 8 * i));
}

uint32_t GetBe32(const uint8_t *p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

} // namespace

uint8_t Crc8(const uint8_t *p, size_t n)
{
    // Runs most significant bit first with no final inversion: the single byte 0x01 gives 0x07,
    // and an empty range gives 0.
    uint8_t nCrc = 0;
    for (size_t i = 0; i < n; ++i) {
        nCrc ^= p[i];
        for (int b = 0; b < 8; ++b)
            nCrc = uint8_t((nCrc & 0x80) ? (nCrc << 1) ^ 0x07 : nCrc << 1);
    }
    return nCrc;
}

uint32_t PackWatermarkTime(const WatermarkTime &t)
{
    // 5 March 2024, 00:00:00 packs to 24 << 26 | 3 << 22 | 5 << 17 = 0x60CA0000. The masks keep an
    // oversized field out of its neighbours, so year 2064 wraps to 2000.
    return (uint32_t(t.nYear - 2000) & 0x3F) << 26 | (uint32_t(t.nMonth) & 0x0F) << 22 |
           (uint32_t(t.nDay) & 0x1F) << 17 | (uint32_t(t.nHour) & 0x1F) << 12 |
           (uint32_t(t.nMinute) & 0x3F) << 6 | (uint32_t(t.nSecond) & 0x3F);
}

WatermarkTime UnpackWatermarkTime(uint32_t n)
{
    return WatermarkTime{2000 + int(n >> 26), int((n >> 22) & 0x0F), int((n >> 17) & 0x1F),
                         int((n >> 12) & 0x1F), int((n >> 6) & 0x3F), int(n & 0x3F)};
}

std::array<uint8_t, kWatermarkPayloadSize> WriteWatermarkPayload(const WatermarkRecord &rec)
{
    std::array<uint8_t, kWatermarkPayloadSize> a{};
    std::copy(kWatermarkUuid.begin(), kWatermarkUuid.end(), a.begin());
    a[16] = kWatermarkVersion;
    a[17] = uint8_t(kWatermarkRecordSize);
    PutBe32(&a[18], rec.nPackedTime);
    PutBe32(&a[22], rec.nSerial);
    std::copy(rec.aMac.begin(), rec.aMac.end(), a.begin() + 26);
    a[32] = rec.nDeviceType;
    a[33] = rec.nDeviceInfo;
    a[34] = rec.nChannel;
    // Computed last, because it covers the version, length and record bytes set above.
    a[35] = Crc8(&a[16], 19);
    return a;
}

bool ParseWatermarkPayload(const uint8_t *p, size_t n, WatermarkRecord *pOut)
{
    // The size is tested before the compare, so a short buffer is not read past its end.
    if (!p || n != kWatermarkPayloadSize || std::memcmp(p, kWatermarkUuid.data(), kWatermarkUuid.size()) != 0)
        return false;
    if (p[16] != kWatermarkVersion || p[17] != kWatermarkRecordSize || Crc8(p + 16, 19) != p[35])
        return false;
    WatermarkRecord rec;
    rec.nPackedTime = GetBe32(p + 18);
    rec.nSerial = GetBe32(p + 22);
    std::copy(p + 26, p + 32, rec.aMac.begin());
    rec.nDeviceType = p[32];
    rec.nDeviceInfo = p[33];
    rec.nChannel = p[34];
    // A null pOut makes this a plain yes/no test; on failure *pOut is left untouched.
    if (pOut)
        *pOut = rec;
    return true;
}

std::array<uint8_t, kWatermarkRecordSize> WatermarkCallbackBytes(const WatermarkRecord &rec)
{
    std::array<uint8_t, kWatermarkRecordSize> a{};
    // A plain memory copy keeps the machine's byte order, unlike PutBe32 in the payload.
    std::memcpy(&a[0], &rec.nPackedTime, 4);
    std::memcpy(&a[4], &rec.nSerial, 4);
    std::copy(rec.aMac.begin(), rec.aMac.end(), a.begin() + 8);
    a[14] = rec.nDeviceType;
    a[15] = rec.nDeviceInfo;
    a[16] = rec.nChannel;
    return a;
}

std::vector<uint8_t> MakeWatermarkSeiNal(const WatermarkRecord &rec, bool bHevc)
{
    // RBSP: payload type 5, payload size, the payload, then rbsp_trailing_bits.
    std::vector<uint8_t> vecRbsp{5, uint8_t(kWatermarkPayloadSize)};
    const auto aPayload = WriteWatermarkPayload(rec);
    vecRbsp.insert(vecRbsp.end(), aPayload.begin(), aPayload.end());
    vecRbsp.push_back(0x80);
    std::vector<uint8_t> vecNal;
    if (bHevc) {
        vecNal = {uint8_t(39 << 1), 0x01};   // prefix SEI, layer 0, temporal id 0
    } else {
        vecNal = {0x06};
    }
    // Emulation prevention: no 00 00 0x (x <= 3) inside a NAL unit.
    int nZeros = 0;
    for (uint8_t b : vecRbsp) {
        // 00 00 01 becomes 00 00 03 01. The inserted 3 breaks the run, so four zeros become 00 00
        // 03 00 00.
        if (nZeros >= 2 && b <= 3) {
            vecNal.push_back(3);
            nZeros = 0;
        }
        vecNal.push_back(b);
        nZeros = b == 0 ? nZeros + 1 : 0;
    }
    return vecNal;
}

} // namespace lumivue
