// One opened input: byte source, AVIO, demuxer, the chosen video and audio streams, and the facts
// about the format that decide how frames are identified and how seeks are done. The play thread
// and the index scan each open their own, the same way, so both see the same packet sequence.
#pragma once

#include "engine/common/Encryption.h"
#include "engine/common/MediaOpen.h"
#include "engine/common/RecorderHeader.h"

#include <atomic>
#include <string>

struct AVFormatContext;
struct AVStream;

namespace kestra {

// The picture caps of the engine's media policy (engine/common/MediaOpen.h), also for streams.
constexpr int kMaxDimension = lumivue::kMaxVideoDimension;
constexpr int64_t kMaxPixels = lumivue::kMaxVideoPixels;

class CMediaInput
{
public:
    CMediaInput();
    ~CMediaInput();
    CMediaInput(const CMediaInput &) = delete;
    CMediaInput &operator=(const CMediaInput &) = delete;

    // Through the engine's guarded open (engine/common/MediaOpen.h).
    // KESTRA_NOERROR or a KESTRA_ERR_* code, with a reason in *pstrWhy.
    // strKeyHex: the decryption key of an encrypted MP4 (hex), empty for none.
    int Open(const std::string &strPath, const std::atomic<bool> *pCancel, std::string *pstrWhy,
             const std::string &strKeyHex = std::string());
    // The same open in two steps, for a caller that starts other work in between: the demuxer on
    // the file's header, then the stream probe (where the header does not describe the streams)
    // and the choice of streams.
    int OpenDemuxer(const std::string &strPath, const std::atomic<bool> *pCancel, std::string *pstrWhy,
                    const std::string &strKeyHex = std::string());
    bool WillProbe() const { return m_bProbe; }
    int FinishOpen(std::string *pstrWhy);

    AVFormatContext *Fmt() const;
    AVStream *VideoStream() const;
    AVStream *AudioStream() const;
    // The private-data overlay track (engine/common/OverlayCue.h), or null.
    AVStream *OverlayStream() const;
    int VideoIndex() const { return m_nVideo; }
    int AudioIndex() const { return m_nAudio; }
    const std::string &Path() const { return m_strPath; }
    bool IsRecorder() const { return m_in.IsRecorder(); }
    const lumivue::RecorderHeader &Header() const { return m_in.Header(); }

    // Stream formats (TS, PS, raw elementary streams) are repositioned by byte offset; containers
    // with their own sample index (MP4/MOV, MKV, AVI) by time.
    bool SeeksByByte() const { return m_bByteSeek; }
    // The container gives every video frame a presentation time we can trust as its identity.
    bool HasPtsIdentity() const { return m_bPtsIdentity; }
    double Fps() const { return m_dFps; }
    int64_t StartPts() const { return m_nStartPts; }   // video stream time base
    int64_t DurationMs() const { return m_nDurationMs; }  // -1 unknown
    // After Open returned KESTRA_ERR_KEY: the file is cenc-encrypted with this key ID.
    const lumivue::KeyId &FileKeyId() const { return m_kid; }

    // Presentation time in ms from the first frame of a timestamp in the video time base.
    int64_t PtsToMs(int64_t nPts) const;
    // The same for a timestamp of another stream, in that stream's time base.
    int64_t StreamTimeToMs(const AVStream *pStream, int64_t nTs) const;

private:
    std::string m_strPath;
    bool m_bKeyGiven = false;
    bool m_bProbe = false;
    lumivue::CGuardedInput m_in;
    int m_nVideo = -1;
    int m_nAudio = -1;
    int m_nOverlay = -1;
    bool m_bByteSeek = false;
    bool m_bPtsIdentity = false;
    double m_dFps = 25.0;
    int64_t m_nStartPts = 0;
    int64_t m_nDurationMs = -1;
    lumivue::KeyId m_kid{};
};

} // namespace kestra
