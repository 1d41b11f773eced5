// Our watermark: a record the recorder stamps into the video bitstream of H.264 and H.265
// recordings, one SEI message "user data unregistered" (payload type 5) in front of a picture.
// Shared by the playback engine (reader) and the test fixtures (writer).
//
// SEI payload (36 bytes; what libavcodec exports as AV_FRAME_DATA_SEI_UNREGISTERED):
//
//  offset size  field
//   0     16    our UUID 6c756d69-7675-4577-a56d-61726b1f0e01 (kWatermarkUuid)
//  16      1    layout version, 1
//  17      1    record length, 17
//  18      4    packed time, big-endian: bits 31-26 year - 2000, 25-22 month, 21-17 day,
//               16-12 hour, 11-6 minute, 5-0 second (the camera's local time); 0 = no time
//  22      4    device serial number, big-endian
//  26      6    MAC address
//  32      1    device type
//  33      1    device information
//  34      1    channel
//  35      1    CRC-8 (polynomial 0x07, initial value 0) of bytes 16 to 34
//
// A payload with another UUID (x264 writes its own version string this way), another version or
// length, another size, or a wrong CRC is not ours and is ignored.
//
// The callback record (what Kestra_SetCheckWatermarkCallBack hands over) is the same 17 record
// bytes with the two 32-bit values in the machine's own byte order: packed time, serial, MAC,
// device type, device information, channel.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumivue {

constexpr size_t kWatermarkRecordSize = 17;
constexpr size_t kWatermarkPayloadSize = 36;
constexpr uint8_t kWatermarkVersion = 1;
inline constexpr std::array<uint8_t, 16> kWatermarkUuid = {0x6c, 0x75, 0x6d, 0x69, 0x76, 0x75, 0x45, 0x77,
                                                           0xa5, 0x6d, 0x61, 0x72, 0x6b, 0x1f, 0x0e, 0x01};

struct WatermarkRecord
{
    uint32_t nPackedTime = 0;
    uint32_t nSerial = 0;
    std::array<uint8_t, 6> aMac{};
    uint8_t nDeviceType = 0;
    uint8_t nDeviceInfo = 0;
    uint8_t nChannel = 0;
    bool operator==(const WatermarkRecord &) const = default;
};

struct WatermarkTime
{
    int nYear = 2000;    // 2000..2063
    int nMonth = 1;
    int nDay = 1;
    int nHour = 0;
    int nMinute = 0;
    int nSecond = 0;
};

// Each field is cut to its bit width (year - 2000 to 6 bits), as the recorder does.
uint32_t PackWatermarkTime(const WatermarkTime &t);
// The fields as packed, without range checks.
WatermarkTime UnpackWatermarkTime(uint32_t nPacked);

std::array<uint8_t, kWatermarkPayloadSize> WriteWatermarkPayload(const WatermarkRecord &rec);
// True when the SEI user data is our record; the record is then in *pOut.
bool ParseWatermarkPayload(const uint8_t *p, size_t n, WatermarkRecord *pOut);
// The 17 bytes of the callback record.
std::array<uint8_t, kWatermarkRecordSize> WatermarkCallbackBytes(const WatermarkRecord &rec);
// A complete SEI NAL unit carrying the record (NAL header, the message, emulation prevention,
// trailing bits), without a start code or length prefix: prefix SEI (type 39) for H.265, type 6
// for H.264.
std::vector<uint8_t> MakeWatermarkSeiNal(const WatermarkRecord &rec, bool bHevc);

uint8_t Crc8(const uint8_t *p, size_t n);

} // namespace lumivue
