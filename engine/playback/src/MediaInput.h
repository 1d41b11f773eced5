// One opened input: byte source, AVIO, demuxer, the chosen video and audio streams, and the facts
// about the format that decide how frames are identified and how seeks are done. The play thread
// and the index scan each open their own, the same way, so both see the same packet sequence.
#pragma once

#include "engine/common/ByteSource.h"
#include "engine/common/Encryption.h"
#include "engine/common/RecorderHeader.h"

#include <atomic>
#include <memory>
#include <string>

struct AVFormatContext;
struct AVIOContext;
struct AVStream;

namespace kestra {

// Largest picture we decode; larger claims are refused at open instead of allocating them.
constexpr int kMaxDimension = 8192;
constexpr int64_t kMaxPixels = int64_t(8192) * 4352;

class CMediaInput
{
public:
    CMediaInput() = default;
    ~CMediaInput();
    CMediaInput(const CMediaInput &) = delete;
    CMediaInput &operator=(const CMediaInput &) = delete;

    // KESTRA_NOERROR or a KESTRA_ERR_* code, with a reason in *pstrWhy.
    // strKeyHex: the decryption key of an encrypted MP4 (hex), empty for none.
    int Open(const std::string &strPath, const std::atomic<bool> *pCancel, std::string *pstrWhy,
             const std::string &strKeyHex = std::string());

    AVFormatContext *Fmt() const { return m_pFmt; }
    AVStream *VideoStream() const;
    AVStream *AudioStream() const;
    // The private-data overlay track (engine/common/OverlayCue.h), or null.
    AVStream *OverlayStream() const;
    int VideoIndex() const { return m_nVideo; }
    int AudioIndex() const { return m_nAudio; }
    const std::string &Path() const { return m_strPath; }
    bool IsRecorder() const { return m_bRecorder; }
    const lumivue::RecorderHeader &Header() const { return m_hdr; }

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
    std::unique_ptr<lumivue::CFileByteSource> m_pSource;
    AVIOContext *m_pAvio = nullptr;
    AVFormatContext *m_pFmt = nullptr;
    int m_nVideo = -1;
    int m_nAudio = -1;
    int m_nOverlay = -1;
    bool m_bRecorder = false;
    lumivue::RecorderHeader m_hdr;
    bool m_bByteSeek = false;
    bool m_bPtsIdentity = false;
    double m_dFps = 25.0;
    int64_t m_nStartPts = 0;
    int64_t m_nDurationMs = -1;
    lumivue::KeyId m_kid{};
};

} // namespace kestra
