// The engine's one media policy and the one guarded way every library opens a recording: which
// demuxers we read, which video codecs we decode, how large a picture may be, and how the open is
// bounded. The playback, analysis, clip/merge (and through it conversion) libraries and the
// encryption probe all open files through CGuardedInput, so a file one of them refuses, every one
// refuses; a change of policy is made here and nowhere else.
//
// The open, step by step (each step refuses with a MediaRefusal):
// - OpenDemuxer: the first 40 bytes decide: a recorder file's media header forces its payload's
//   demuxer (MPEG-PS or MPEG-TS) and is skipped by the byte source, so the demuxer never sees it;
//   any other file is probed among kMediaFormatWhitelist only. Bytes come through our own AVIO over
//   the file (never a URL protocol), and the owner's cancel flag fails every read and interrupts
//   the demuxer's loops.
// - ProbeStreams: stream probing decodes a few frames: at most kMaxVideoPixels a picture, one thread.
// - ChooseVideo: the best video stream, a codec we decode and a picture size within the caps;
//   every other stream is discarded. ChooseVideoBeforeProbe, for a look at the first picture while
//   the probe of another open of the same file runs, checks the codec only: the size, still unknown,
//   is capped by the decoder's kMaxVideoPixels, and the probed open checks it before anything is shown.
// - ChooseAudio / CheckVideoInClear: what the players and the clip jobs add on top.
#pragma once

#include "engine/common/ByteSource.h"
#include "engine/common/Encryption.h"
#include "engine/common/RecorderHeader.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

struct AVFormatContext;
struct AVIOContext;
struct AVStream;

namespace lumivue {

// The demuxers we read: everything else (text, images, audio-only formats, other containers) is
// refused by the probe.
extern const char *const kMediaFormatWhitelist;

// Largest picture we decode; larger claims are refused at open instead of allocating them.
constexpr int kMaxVideoDimension = 8192;
constexpr int64_t kMaxVideoPixels = int64_t(8192) * 4352;

// nCodecId is an AVCodecID.
bool IsVideoCodecWeDecode(int nCodecId);
bool IsPictureSizeWeDecode(int nWidth, int nHeight);
// szNames is a demuxer's comma list ("mov,mp4,..."); true when its first name is in szList.
bool FirstNameIn(const char *szNames, const char *szList);
// True when the file starts with a box of the MP4/MOV family (ftyp, moov, mdat, ...): its header
// may describe its streams, which then are not probed. Reads eight bytes.
bool StartsLikeIsoMedia(const std::string &strPath);

enum class MediaRefusal
{
    None,
    OpenFile,        // missing or not readable
    Empty,           // no byte at all
    UnknownSystem,   // a recorder header naming a payload format we do not know
    ReadFile,        // the byte source could not be opened
    NoPayload,       // nothing after the recorder header
    Memory,
    Stopped,         // the owner's cancel flag was set
    NotMedia,        // no whitelisted demuxer takes it
    NoStreams,
    NoVideo,
    Codec,           // a video codec we do not decode
    Dimension,       // no picture size, or one beyond the caps
    Encrypted,       // cenc samples and no key given
};

// A short reason for a log or an error text (never a path or a key).
const char *MediaRefusalText(MediaRefusal eRefusal);

class CGuardedInput
{
public:
    CGuardedInput() = default;
    ~CGuardedInput();
    CGuardedInput(const CGuardedInput &) = delete;
    CGuardedInput &operator=(const CGuardedInput &) = delete;

    // pCancel may be null; nFormatFlags are added to AVFMT_FLAG_CUSTOM_IO; strKeyHex is the
    // decryption key of an encrypted MP4 (hex), empty for none.
    MediaRefusal OpenDemuxer(const std::string &strPath, const std::atomic<bool> *pCancel, int nFormatFlags = 0,
                             const std::string &strKeyHex = std::string());
    MediaRefusal ProbeStreams();
    MediaRefusal ChooseVideo();
    MediaRefusal ChooseVideoBeforeProbe();
    // The three in a row.
    MediaRefusal Open(const std::string &strPath, const std::atomic<bool> *pCancel, int nFormatFlags = 0,
                      const std::string &strKeyHex = std::string());

    // The best audio stream that follows the video and that we can decode (a decoder, a rate and
    // channels), taken out of the discard; -1 for none.
    int ChooseAudio();
    // MP4/MOV only (other formats carry no cenc): whether the first video sample is in clear.
    // Encrypted writes the sample's key ID to *pKeyId (may be null). The read position is put back
    // to the start either way.
    MediaRefusal CheckVideoInClear(KeyId *pKeyId);

    AVFormatContext *Fmt() const { return m_pFmt; }
    AVStream *Video() const;
    int VideoIndex() const { return m_nVideo; }
    const std::string &Path() const { return m_strPath; }
    bool IsRecorder() const { return m_bRecorder; }
    const RecorderHeader &Header() const { return m_hdr; }
    // The demuxer's first name is in szList (a comma list).
    bool FormatIs(const char *szList) const;

private:
    static int Interrupt(void *pOpaque);

    std::string m_strPath;
    const std::atomic<bool> *m_pCancel = nullptr;
    std::unique_ptr<CFileByteSource> m_pSource;
    AVIOContext *m_pAvio = nullptr;
    AVFormatContext *m_pFmt = nullptr;
    int m_nVideo = -1;
    bool m_bRecorder = false;
    RecorderHeader m_hdr;
};

} // namespace lumivue
