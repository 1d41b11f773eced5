#include "engine/clipmerge/src/MediaOutput.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mediawork {

Outcome WriteOutcome(int nAvErr)
{
    if (nAvErr == AVERROR(ENOSPC) || nAvErr == AVERROR(EFBIG) || nAvErr == AVERROR(EDQUOT))
        return Outcome::DiskFull;
    if (nAvErr == AVERROR(ENOMEM))
        return Outcome::Memory;
    return Outcome::Write;
}

bool SameFile(const std::string &strA, const std::string &strB)
{
    struct stat stA {}, stB {};
    if (stat(strA.c_str(), &stA) != 0 || stat(strB.c_str(), &stB) != 0)
        return false;
    return stA.st_dev == stB.st_dev && stA.st_ino == stB.st_ino;
}

CMediaOutput::~CMediaOutput()
{
    if (!m_bDone)
        Abort();
}

Outcome CMediaOutput::Create(const std::string &strDst, const char *szMuxer)
{
    m_strDst = strDst;
    // The temporary name is unique per process and job and made with O_EXCL, so two jobs writing
    // the same destination never share it.
    static std::atomic<unsigned> s_nSerial{0};
    int nFd = -1;
    for (int nTry = 0; nTry < 100 && nFd < 0; ++nTry) {
        m_strTmp = strDst + "." + std::to_string(getpid()) + "-" + std::to_string(s_nSerial++) + ".part";
        nFd = open(m_strTmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (nFd < 0 && errno != EEXIST)
            break;
    }
    if (nFd < 0) {
        const int nErr = errno;
        m_strTmp.clear();
        m_bDone = true;
        return nErr == ENOSPC || nErr == EDQUOT ? Outcome::DiskFull : Outcome::Write;
    }
    close(nFd);
    if (avformat_alloc_output_context2(&m_pFmt, nullptr, szMuxer, m_strTmp.c_str()) < 0 || !m_pFmt)
        return Outcome::Memory;
    const int nErr = avio_open(&m_pFmt->pb, m_strTmp.c_str(), AVIO_FLAG_WRITE);
    if (nErr < 0)
        return WriteOutcome(nErr);
    return Outcome::Ok;
}

AVStream *CMediaOutput::AddStream(const AVCodecParameters *pPar)
{
    AVStream *pSt = avformat_new_stream(m_pFmt, nullptr);
    if (!pSt)
        return nullptr;
    if (avcodec_parameters_copy(pSt->codecpar, pPar) < 0)
        return nullptr;
    pSt->codecpar->codec_tag = 0;
    return pSt;
}

void CMediaOutput::SetCreationTime(int64_t nUtcMs)
{
    const time_t t = time_t(nUtcMs / 1000);
    struct tm tmUtc {};
    gmtime_r(&t, &tmUtc);
    char sz[64];
    std::snprintf(sz, sizeof sz, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tmUtc.tm_year + 1900, tmUtc.tm_mon + 1,
                  tmUtc.tm_mday, tmUtc.tm_hour, tmUtc.tm_min, tmUtc.tm_sec, int(nUtcMs % 1000));
    av_dict_set(&m_pFmt->metadata, "creation_time", sz, 0);
}

Outcome CMediaOutput::WriteHeader(AVDictionary **ppOpts)
{
    const int nErr = avformat_write_header(m_pFmt, ppOpts);
    if (nErr < 0)
        return nErr == AVERROR(EINVAL) ? Outcome::Encode : WriteOutcome(nErr);
    m_bHeader = true;
    return Outcome::Ok;
}

Outcome CMediaOutput::Write(AVPacket *pPkt)
{
    const bool bVideo = pPkt->stream_index >= 0 && unsigned(pPkt->stream_index) < m_pFmt->nb_streams
        && m_pFmt->streams[pPkt->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
    const int nErr = av_interleaved_write_frame(m_pFmt, pPkt);
    if (m_pFmt->pb && m_pFmt->pb->error < 0)
        return WriteOutcome(m_pFmt->pb->error);
    if (nErr == AVERROR(ENOMEM))
        return Outcome::Memory;
    if (nErr < 0 && nErr != AVERROR(ENOSPC) && nErr != AVERROR(EFBIG) && nErr != AVERROR(EDQUOT)
        && nErr != AVERROR(EIO)) {
        // With the file's own writes all well, the muxer has refused this one packet: times that
        // break its rules (decoding times not rising, a presentation before its decoding) or a
        // payload its bitstream filter cannot parse (a damaged ADTS header). That is a damaged
        // source, not a fault of the disk: the packet is dropped (the muxer has already let it
        // go) and the file goes on.
        ++m_nDropped;
        if (bVideo)
            ++m_nDroppedVideo;
        return Outcome::Ok;
    }
    if (nErr < 0)
        return WriteOutcome(nErr);
    return Outcome::Ok;
}

Outcome CMediaOutput::Finish()
{
    int nErr = m_bHeader ? av_write_trailer(m_pFmt) : AVERROR(EINVAL);
    if (nErr >= 0 && m_pFmt->pb) {
        avio_flush(m_pFmt->pb);
        if (m_pFmt->pb->error < 0)
            nErr = m_pFmt->pb->error;
    }
    const int nClose = avio_closep(&m_pFmt->pb);
    if (nErr >= 0 && nClose < 0)
        nErr = nClose;
    avformat_free_context(m_pFmt);
    m_pFmt = nullptr;
    if (nErr < 0) {
        Abort();
        return WriteOutcome(nErr);
    }
    if (std::rename(m_strTmp.c_str(), m_strDst.c_str()) != 0) {
        Abort();
        return Outcome::Write;
    }
    m_bDone = true;
    return Outcome::Ok;
}

void CMediaOutput::Abort()
{
    if (m_pFmt) {
        if (m_pFmt->pb)
            avio_closep(&m_pFmt->pb);
        avformat_free_context(m_pFmt);
        m_pFmt = nullptr;
    }
    if (!m_strTmp.empty())
        std::remove(m_strTmp.c_str());
    m_bDone = true;
}

} // namespace mediawork
