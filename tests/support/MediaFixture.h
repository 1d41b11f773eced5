// Media fixtures made in-process for the tests (libavformat/libavcodec), into a folder the test owns.
//
// Every video frame carries its own index, so a test can tell exactly which frame a seek, step,
// reverse play, snapshot, capture or clip produced: the top half of the picture holds 16 vertical
// bars, most significant bit at the left, white for 1 and black for 0; the bottom half holds an
// orientation mark (see ReadFrameIndex). Audio, when asked for, is a tone whose pitch is constant.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class QImage;

namespace fixture {

struct VideoSpec
{
    // "mp4", "mov", "mkv", "avi", "ts", "ps", "h264" (raw Annex B), "hevc" (raw),
    // "rec-ps" / "rec-ts": the recorder's own file, a 40-byte "IMZQ" media header followed by an
    // MPEG-PS or MPEG-TS payload (engine/common/RecorderHeader.h describes the header).
    std::string strContainer = "mp4";
    // "h264", "hevc", "mpeg4", "mjpeg", "mpeg2video"
    std::string strCodec = "h264";
    int nWidth = 320;
    int nHeight = 240;
    int nFps = 25;
    int nFrames = 75;          // 3 s at 25 fps
    int nGop = 25;             // keyframe interval in frames
    int nBFrames = 2;          // consecutive B-frames (codecs that have them)
    // "" (none), "aac", "mp2", "mp3", "pcm_alaw", "pcm_mulaw", "pcm_s16le"
    std::string strAudio;
    // Wall-clock start of the recording in UTC milliseconds since 1970; 0 = none.
    // MP4/MOV: written as creation_time; recorder files: written into the media header.
    int64_t nWallClockStartMs = 0;
};

// Writes the file; false with a reason in *pErr when it could not be made.
bool MakeVideo(const std::string &strPath, const VideoSpec &spec, std::string *pErr = nullptr);

// The frame index drawn into a frame, read back from a picture of the whole frame at any scale
// (at least 64 x 32): an upright decoded frame, a snapshot, a BMP or JPEG capture, a scaled sink
// picture. -1 when no index can be read (not a fixture frame, rotated, cropped, garbage).
int ReadFrameIndex(const QImage &img);
// Which way a picture of a fixture frame was turned: 0 upright, 90 (clockwise), 180, 270
// (= 90 counter-clockwise); -1 when it cannot be told. Read from the orientation mark.
int ReadRotation(const QImage &img);
// The same on a packed Y plane (YV12/I420 luma), stride in bytes.
int ReadFrameIndexY(const uint8_t *pY, int nWidth, int nHeight, int nStride);

// Byte-level damage for the bad-input tests: copies strSrc to strDst, then applies the damage.
bool Truncate(const std::string &strSrc, const std::string &strDst, double dKeepFraction);
bool FlipBits(const std::string &strSrc, const std::string &strDst, int nFlips, uint32_t nSeed);

} // namespace fixture
