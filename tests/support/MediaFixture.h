// Media fixtures made in-process for the tests (libavformat/libavcodec), into a folder the test owns.
//
// Every video frame carries its own index, so a test can tell exactly which frame a seek, step,
// reverse play, snapshot, capture or clip produced: the top half of the picture holds 16 vertical
// bars, most significant bit at the left, white for 1 and black for 0; the bottom half holds an
// orientation mark (see ReadFrameIndex). Audio, when asked for, is a tone whose pitch is constant.
//
// What the files hold, read back with libavformat:
// - Frame i (display order) shows index i; a keyframe exactly every nGop frames (closed groups),
//   runs of exactly nBFrames B-frames (h264, hevc, mpeg4, mpeg2video; mjpeg is all keyframes).
// - Video timestamps are i / nFps, from 0 in MP4, MOV, MKV and AVI. TS, PS and the recorder files
//   cannot store a decoding time below 0, so there the first frame's PTS is the B-frame reorder
//   delay (h264/hevc 2 frames, mpeg4/mpeg2video 1 frame; 0 without B-frames): use the stream's
//   start time. AVI stores no presentation times: with B-frames count frames instead. Raw h264 /
//   hevc have no timestamps.
// - Audio starts at 0 too; outside MP4/MOV the coder's priming (AAC 1024 samples, MP3 about 1100)
//   is decoded as a short silence at the start, so the tone begins up to 70 ms after the video.
//   The tone may run up to one audio frame past the last video frame.
// - Audio per container: MP4 aac/mp2/mp3; MOV, MKV, AVI all six; TS, PS and recorder files
//   aac/mp2/mp3; raw streams none. mjpeg not in TS/PS. FFmpeg reads mp2 in MP4, TS and PS as
//   codec "mp3" (one type for all MPEG audio layers; its mp3 decoder plays layer II).
// - The PS files (ps, rec-ps) are MPEG-2 program streams with a stream map before every keyframe
//   and one PES per frame, as the recorders write them.
// - Watermarks (h264, hevc): our SEI record (engine/common/Watermark.h) is put into the bitstream in
//   front of every frame or of every keyframe, as eWatermark says; WatermarkOfFrame gives the
//   record each frame carries or inherits from its keyframe.
// - Overlay tracks (mp4, mov: mov_text; mkv: S_TEXT/UTF8): a text track named as our overlay track
//   (engine/common/OverlayCue.h) holding vecOverlayCues; every cue is written with its duration.
// - Encrypted files (mp4): written clear, then remuxed by the engine's own encryption
//   (engine/tools/EncryptRemux.h) under strEncryptKey; the clear file is not left behind.
#pragma once

#include "engine/common/Watermark.h"

#include <cstdint>
#include <string>
#include <vector>

class QImage;

namespace fixture {

enum class WatermarkPlace { None, EveryFrame, EveryKeyframe };

struct OverlayCueSpec
{
    int64_t nStartMs = 0;      // from the first frame
    int64_t nDurationMs = 0;   // 0: until the next cue starts (or the end of the video)
    std::string strText;       // the cue text (engine/common/OverlayCue.h)
};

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
    // MKV keeps creation_time too (with milliseconds); StoredWallClockMs() tells what each keeps.

    // Audio details. 0 Hz = the codec's usual rate for a camera: 8000 for G.711, else 16000.
    int nSampleRate = 0;
    int nChannels = 1;
    int nToneHz = 1000;         // the tone's pitch
    int nAudioBitRate = 0;      // bit/s of a compressed coding per channel; 0 = the codec's usual one

    // Frame i shows index nFirstIndex + i (MakeSyncPair numbers the later recording on this way);
    // nFirstIndex + nFrames must not pass 65536.
    int nFirstIndex = 0;
    // Watermark (h264 and hevc only). Frame i's record is stWatermark with its packed time moved on
    // by i / nFps whole seconds (a packed time of 0 stays 0): the camera's clock runs with the video.
    WatermarkPlace eWatermark = WatermarkPlace::None;
    lumivue::WatermarkRecord stWatermark;
    // Cues of the private-data overlay track (mp4, mov, mkv), in start order, not overlapping.
    std::vector<OverlayCueSpec> vecOverlayCues;
    // Non-empty: an encrypted recording under this key (1 to 16 characters; mp4 only, and not with
    // an overlay track, which MP4 encryption cannot carry).
    std::string strEncryptKey;
};

// Writes the file; false with a reason in *pErr when it could not be made.
bool MakeVideo(const std::string &strPath, const VideoSpec &spec, std::string *pErr = nullptr);
// Whether MakeVideo can make this container, codec and audio at all (checked without writing);
// false with the reason in *pErr.
bool CanMake(const VideoSpec &spec, std::string *pErr = nullptr);
// The wall clock a reader gets back from the file: MP4/MOV store whole seconds (rounded down),
// MKV and the recorder files milliseconds; 0 for containers that have no place for it.
int64_t StoredWallClockMs(const VideoSpec &spec);

// The watermark record frame nFrame carries (EveryFrame) or holds from its keyframe
// (EveryKeyframe: the record of frame nFrame - nFrame % nGop). Unset when the spec has none.
bool WatermarkOfFrame(const VideoSpec &spec, int nFrame, lumivue::WatermarkRecord *pOut);

// Two overlapping recordings for synchronous play. A is made from spec as it is (its
// nWallClockStartMs must be set); B is the same spec starting nOffsetMs (>= 0) later on the wall
// clock with nFramesB frames (0: as many as A), numbered on from A: B's frame j shows index
// j + nOffsetMs * nFps / 1000, so at any wall-clock moment both show the same index. The offset
// must be a whole number of frames, and a whole number of seconds in MP4 and MOV (they keep whole
// seconds); the container must keep a wall clock (mp4, mov, mkv, rec-ps, rec-ts).
bool MakeSyncPair(const std::string &strPathA, const std::string &strPathB, const VideoSpec &spec,
                  int64_t nOffsetMs, std::string *pErr = nullptr, int nFramesB = 0);

// The picture MakeVideo encodes for frame nIndex, without a file: for tests that feed frames
// themselves. DrawFrameY fills a luma plane (Y 235 / 16 / 128); MakeFrameYV12 gives a packed YV12
// frame (Y, then V, then U; chroma neutral; even sizes only, else empty); MakeFrameImage the RGB32
// picture a decoder shows for it.
void DrawFrameY(uint8_t *pY, int nWidth, int nHeight, int nStride, int nIndex);
std::vector<uint8_t> MakeFrameYV12(int nIndex, int nWidth, int nHeight);
QImage MakeFrameImage(int nIndex, int nWidth, int nHeight);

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
// Truncate keeps the first floor(size x dKeepFraction) bytes (fraction 0 to 1). FlipBits flips
// nFlips distinct bits, chosen from nSeed alone (same seed, same bytes on every machine), all past
// the first 64 bytes so the file's magic stays; false when the file has too few bits past them.
bool Truncate(const std::string &strSrc, const std::string &strDst, double dKeepFraction);
bool FlipBits(const std::string &strSrc, const std::string &strDst, int nFlips, uint32_t nSeed);
// An MP4 whose sample table box szBox ("stsz", "stco", "stsc", "stts") claims nCount entries, more
// than a file of its size can hold: a demuxer that sizes its tables from the count asks for more
// memory than any allocation may be. False when the box is not found.
bool HugeEntryCount(const std::string &strSrc, const std::string &strDst, const char *szBox, uint32_t nCount);
// An MPEG-TS whose video lost nLost PES starts (chosen from nSeed; never the first): the
// payload-start flag of each such TS packet is cleared, so the demuxer reads the PES header and
// the picture after it as more bytes of the picture before. The pictures' bytes are all there,
// their times are gone. *pnStarts (may be null) gets the number of video PES starts in the file.
bool LoseTsPesStarts(const std::string &strSrc, const std::string &strDst, int nLost, uint32_t nSeed,
                     int *pnStarts = nullptr);
// An MPEG-TS whose video clock goes back at nPictures pictures (chosen from nSeed among those no
// other picture refers to, past the first 30): each one's PES header gets the first picture's
// presentation time as its presentation and decoding time. Every byte is there; a muxer cannot
// store such a picture (decoding times only rise), and leaving it out loses that picture alone.
// *pnCandidates (may be null) gets the number of pictures it could choose from.
bool TsClockGoesBack(const std::string &strSrc, const std::string &strDst, int nPictures, uint32_t nSeed,
                     int *pnCandidates = nullptr);

// An encrypted MP4 (MakeVideo with strEncryptKey, under that key) copied to strDst with its video
// track in clear and every other track still encrypted: a recording whose pictures play without
// the key while its sound is ciphertext. Same size and layout as the source; false with the
// reason in *pErr when the source is not such a file or the key does not decrypt it.
bool ClearVideoTrack(const std::string &strSrc, const std::string &strDst, const std::string &strKey,
                     std::string *pErr = nullptr);
// The streams of the clear MP4 strSrc copied into an MP4 fragmented at each keyframe whose video
// track is encrypted under strKey (cenc, AES-128-CTR over whole samples, the key ID derived from
// the key as for MakeVideo's encrypted files) but for its first nClearFragments fragments (every
// one for -1): a recording whose first video samples are clear and whose later ones are
// ciphertext. False with the reason in *pErr.
bool ClearLeadMp4(const std::string &strSrc, const std::string &strDst, const std::string &strKey, int nClearFragments,
                  std::string *pErr = nullptr);

} // namespace fixture
