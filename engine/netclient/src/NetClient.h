// One stream client: the connection (opened on the caller's thread by Open, bounded by the
// time-out), and the receive thread that remuxes what arrives into MPEG-TS and calls back.
#pragma once

#include "DecodeClock.h"
#include "Netrova.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct AVFormatContext;
struct AVIOContext;
struct AVPacket;

namespace netrova {

using Clock = std::chrono::steady_clock;

class CNetClient
{
public:
    CNetClient(int nId, std::string strUrl);
    ~CNetClient();
    CNetClient(const CNetClient &) = delete;
    CNetClient &operator=(const CNetClient &) = delete;

    int SetTimeout(int nMs);
    int SetTransmitMode(int nMode, int nPort);
    int SetMsgCallBack(NetrovaMsgCallBack fn, void *pUser);
    int Open(NetrovaDataCallBack fn, void *pUser);
    int Close();
    bool OnOwnThread() const { return std::this_thread::get_id() == m_idRecv.load(); }

private:
    static int Interrupt(void *pOpaque);
    static int WriteTs(void *pOpaque, uint8_t *pBuf, int nSize);   // libavformat 59 passes it non-const
    int Connect();                 // the input, its streams and the TS muxer; NETROVA_* result
    // "video h264, audio pcm_alaw": the peer's streams but the two given by index (-1: none).
    std::string StreamsExcept(int nSkipA, int nSkipB) const;
    bool SetUpMuxer();
    void ReceiveMain();
    int LookUpHost(const std::string &strHost);   // NETROVA_* result, within the deadline
    void Write(AVPacket *pPkt, int nOut);           // timestamps mended, remuxed, handed on
    void WriteTimed(AVPacket *pPkt, int nOut);
    void EndVideoPes();            // after a video access unit: the demuxer may hand it on at once
    void Deliver(int nType);       // hands the TS bytes gathered so far, if any
    void Message(int nType, const char *szText, int nCause);
    void Free();
    int MapError(int nAvErr) const;
    // Silence is measured from the last packet received: armed at the open and after every packet.
    void ArmDeadline() { m_tDeadline.store(Clock::now() + std::chrono::milliseconds(m_nTimeoutMs)); }

    const int m_nId;
    const std::string m_strUrl;
    int m_nTimeoutMs = 5000;
    int m_nMode = NETROVA_TRANS_TCP;
    int m_nPort = 0;
    NetrovaMsgCallBack m_fnMsg = nullptr;
    void *m_pMsgUser = nullptr;
    NetrovaDataCallBack m_fnData = nullptr;
    void *m_pDataUser = nullptr;

    std::mutex m_mtx;              // serialises Open and Close of this client
    bool m_bOpen = false;
    std::atomic<bool> m_bAbort{false};
    std::atomic<bool> m_bTimedOut{false};
    std::atomic<Clock::time_point> m_tDeadline{Clock::time_point::max()};
    std::thread m_thRecv;
    std::atomic<std::thread::id> m_idRecv{};

    // Receive thread only (and Open before the thread starts).
    AVFormatContext *m_pIn = nullptr;
    AVFormatContext *m_pOut = nullptr;
    AVIOContext *m_pOutIo = nullptr;
    int m_nInVideo = -1, m_nInAudio = -1;
    int m_nOutVideo = -1, m_nOutAudio = -1;
    bool m_bPrependParams = false;   // H.264 whose keyframes lack SPS/PPS: give them the extradata
    std::vector<uint8_t> m_vecTs;
    static constexpr size_t kTsPacket = 188;
    static constexpr int kVideoPid = 0x100;
    int m_nVideoCcShift = 0;         // empty PES packets inserted on the video PID, modulo 16
    uint8_t m_aHeader[40] = {};
    // Per output stream (video, audio), in the input time base: the last decoding time written,
    // one frame's duration, whether the last packet's time was made up here (a packet without
    // timestamps), and the shift that keeps the stream's own times after a made-up one.
    struct StreamClock
    {
        int64_t nLastDts = INT64_MIN;
        int64_t nFrameDur = 0;
        bool bGuessed = false;
        int64_t nOffset = 0;
        int64_t nMaxPts = INT64_MIN;   // the latest presentation time written
        int nRefused = 0;              // packets the muxer refused
    };
    StreamClock m_aClock[2];
    // Video decoding times: derived from the presentation times for sources that carry no others
    // (RTP), with the reorder depth of the stream's parameter set once one was read.
    CDecodeClock m_clkDecode;
    bool m_bPtsOnly = false;
    bool m_bDepthKnown = false;
};

// A log line with the URL already masked.
void Log(const std::string &strLine);

} // namespace netrova
