// The media-header probe of the file information dialog: which container a file is and which video
// and audio codings it carries, told from its first bytes alone. It knows the recorders' own files
// (the 40-byte "IMZQ" media header, four older headers and the block stream), MPEG program and
// transport streams (with the recorders' private descriptors), AVI and MP4.
//
// Plain procedural code over raw bytes: no Qt, no FFmpeg. Whatever the bytes claim (lengths, box
// and chunk sizes, counts), nothing is read outside the caller's buffer or past what was read from
// the file, and every walk moves forward.
#pragma once

#include <cstdint>

// The probe's result. The codes are the ones the recorders use; the file information dialog turns
// them into names.
struct MEDIA_PROBE_INFO
{
    uint16_t nReserved;        // always 0
    uint16_t nSystemFormat;    // MEDIA_SYSTEM_...
    uint16_t nVideoFormat;     // MEDIA_VIDEO_...
    int16_t nFrameRate;        // frames per second; only AVI states it
    uint16_t nAudioFormat;     // MEDIA_AUDIO_...
    uint8_t nChannels;
    uint8_t nBitsPerSample;
    uint32_t nSampleRate;      // Hz
    uint32_t nBitRate;         // as the container states it (AVI: bytes per second)
    uint32_t nReserved2;       // always 0
};
static_assert(sizeof(MEDIA_PROBE_INFO) == 24, "the record keeps the recorders' layout");

enum MediaSystemFormat : uint16_t
{
    MEDIA_SYSTEM_NONE = 0,
    MEDIA_SYSTEM_CORV = 1,     // the recorders' own format
    MEDIA_SYSTEM_PS = 2,
    MEDIA_SYSTEM_TS = 3,
    MEDIA_SYSTEM_MP4 = 5,
    MEDIA_SYSTEM_AVI = 7,
    MEDIA_SYSTEM_MKV = 8,      // ours: the recorders' headers have no code for Matroska
};

enum MediaVideoFormat : uint16_t
{
    MEDIA_VIDEO_NONE = 0,
    MEDIA_VIDEO_CORV = 1,      // the recorders' own coding
    MEDIA_VIDEO_MPEG2 = 2,     // MPEG-1 video too
    MEDIA_VIDEO_MPEG4 = 3,     // MPEG-4 Part 2
    MEDIA_VIDEO_MJPEG = 4,
    MEDIA_VIDEO_H264 = 0x100,
};

enum MediaAudioFormat : uint16_t
{
    MEDIA_AUDIO_NONE = 0,
    MEDIA_AUDIO_ADPCM = 0x1000,    // what AVI's WAVE format tag 1 is reported as
    MEDIA_AUDIO_MPEG = 0x2000,
    MEDIA_AUDIO_AAC = 0x2001,
    MEDIA_AUDIO_AMR_NB = 0x3000,
    MEDIA_AUDIO_RAW8 = 0x7000,
    MEDIA_AUDIO_RAW_U16 = 0x7001,
    MEDIA_AUDIO_G711_U = 0x7110,
    MEDIA_AUDIO_G711_A = 0x7111,
    MEDIA_AUDIO_G722 = 0x7221,
    MEDIA_AUDIO_G723 = 0x7231,
    MEDIA_AUDIO_G726 = 0x7260,
    MEDIA_AUDIO_G729 = 0x7290,
};

// Results of GetFileMediaInfo.
constexpr int MEDIA_PROBE_OK = 0;                        // identified; the record holds the findings
constexpr int MEDIA_PROBE_UNKNOWN = 1;                   // not identified; the record holds what the probes left
constexpr int MEDIA_PROBE_E_PARAM = int(0x80000001u);    // null path, record or buffer, or a size of 0
constexpr int MEDIA_PROBE_E_OPEN = int(0x80000002u);     // not a file that opens for reading

// The work buffer each buffered probe needs, and the most of the file it examines.
constexpr unsigned MEDIA_PROBE_BUFFER_SIZE = 1024u * 1024u;

// Probes the file szPath (a byte string, UTF-8 here). The record is zeroed first; the probes then
// run in a fixed order over the caller's buffer (at least MEDIA_PROBE_BUFFER_SIZE bytes for the
// buffered ones) and write into the one record as they go: a probe that gives up leaves what it
// wrote, so an unidentified file can still show a system format.
int GetFileMediaInfo(const char *szPath, MEDIA_PROBE_INFO *pInfo, unsigned char *pBuf, unsigned nBufSize);
