// CPlayWnd: snapshots (GUI thread, through the library) and continuous capture (frames copied on
// the display thread into the window's ring and queued for the shared worker, CConCapThread).
#include "playback/CPlayWnd.h"

#include "common/WorkerLink.h"
#include "playback/CPlayHelper.h"
#include "playback/CVideoSurface.h"
#include "ui/LangText.h"

#include <QDebug>
#include <QDir>
#include <QFile>

#include <chrono>
#include <cstring>
#include <limits>
#include <new>

namespace {

constexpr qint64 kMinRingBytes = 10485760;   // 10 MiB
constexpr int kRingFrames = 15;

bool IsPlayingOrPaused(int nState)
{
    return nState == PLAY_STATE_PLAYING || nState == PLAY_STATE_PAUSED;
}

QString CaptureExt(int nPicType)
{
    return nPicType == CAPTURE_PIC_BMP ? QStringLiteral(".bmp") : QStringLiteral(".jpeg");
}

} // namespace

std::atomic<CPlayWnd::DiskFreeSpaceFn> CPlayWnd::s_pfnDiskFreeSpace{&CPlayHelper::GetDiskFreeSpace};

void CPlayWnd::SetDiskFreeSpaceFn(DiskFreeSpaceFn fn)
{
    s_pfnDiskFreeSpace = fn ? fn : &CPlayHelper::GetDiskFreeSpace;
}

// ---- Snapshots
//
// The picture is taken from the library, encoded, and written on a worker: the encode of a large
// picture and the write (a slow or network folder, a full disk) must not hold the GUI thread. The
// result comes back queued under the open serial of the click; a notice for a file no longer
// shown is not drawn.

CPlayWnd::SnapshotPort::~SnapshotPort()
{
    if (bFreeWhenDone.load() && Kestra_FreePort(nPort) == 0)
        qDebug("Kestra_FreePort() Fail GetLastError()=%u", Kestra_GetLastError(nPort));
}

bool CPlayWnd::FreePortUnlessHeld(int nPort)
{
    std::shared_ptr<SnapshotPort> pHold = std::move(m_pSnapshotPort);
    if (pHold && pHold->nPort == nPort && pHold.use_count() > 1) {
        // A snapshot of this port is under way; its worker frees the port when it is done.
        pHold->bFreeWhenDone = true;
        return true;
    }
    return Kestra_FreePort(nPort) != 0;
}

int CPlayWnd::CapPic(int nPort, int nPicType, QString strDir, QString strBaseName, QString *pstrPath)
{
    // The size is read for every picture: the window may show a file of another size than the
    // last snapshot's.
    int nWidth = 0, nHeight = 0;
    if (Kestra_GetPictureSize(nPort, &nWidth, &nHeight) != 1 || nWidth <= 0 || nHeight <= 0) {
        qDebug("CapOnePic fail 1");
        return 0;
    }
    qint64 nBufSize = qint64(nWidth) * nHeight * 5;
    if (nWidth == 704 && nHeight == 288)
        nBufSize = 2027520;
    else if (nWidth == 704 && nHeight == 240)
        nBufSize = 1689600;
    if (nBufSize > std::numeric_limits<int>::max()) {
        qDebug("CapOnePic fail 1");
        return 0;
    }
    quint64 nFree = 0;
    if (!s_pfnDiskFreeSpace.load()(strDir, &nFree)) {
        qDebug("CapOnePic fail 1");
        return 0;
    }
    if (nFree <= quint64(nBufSize)) {
        qDebug("CapOnePic fail 1");
        return 2;
    }
    std::unique_ptr<unsigned char[]> pBuf(new (std::nothrow) unsigned char[size_t(nBufSize)]);
    if (!pBuf) {
        qDebug("CapOnePic fail 4");
        return 0;
    }
    const QString strNativeDir = QDir::toNativeSeparators(strDir);
    QDir().mkpath(strNativeDir);
    unsigned int nLength = 0;
    if (nPicType == CAPTURE_PIC_BMP) {
        if (Kestra_GetBMP(nPort, pBuf.get(), unsigned(nBufSize), &nLength) == 0) {
            qDebug("CPlayWnd::CapPic() Kestra_GetBMP() FAIL dwErr=%u", Kestra_GetLastError(nPort));
            return 0;
        }
    } else if (Kestra_GetJPEG(nPort, pBuf.get(), unsigned(nBufSize), &nLength) == 0) {
        qDebug("CPlayWnd::CapPic() Kestra_GetJPEG() FAIL dwErr=%u", Kestra_GetLastError(nPort));
        return 0;
    }
    const QString strPath = ReserveCaptureFile(strNativeDir, strBaseName, CaptureExt(nPicType));
    if (strPath.isEmpty())
        return 3;
    QFile file(strPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        QFile::remove(strPath);
        return 3;
    }
    const bool bAll = file.write(reinterpret_cast<const char *>(pBuf.get()), nLength) == qint64(nLength);
    const bool bFlushed = file.flush();
    file.close();
    if (!bAll || !bFlushed || file.error() != QFileDevice::NoError) {
        // A picture cut short (a full disk) is no picture: it is removed and reported.
        qDebug("CapOnePic fail 5");
        QFile::remove(strPath);
        return 3;
    }
    if (pstrPath)
        *pstrPath = strPath;
    return 1;
}

int CPlayWnd::CapturePic(int nPicType, QString strDir)
{
    if (!IsPlayingOrPaused(m_nPlayState) || m_lPort == -1)
        return 0;
    if (!m_pSnapshotPort || m_pSnapshotPort->nPort != m_lPort)
        m_pSnapshotPort = std::make_shared<SnapshotPort>(m_lPort);
    std::shared_ptr<SnapshotPort> pPort = m_pSnapshotPort;
    const quint32 nSerial = m_nOpenSerial.load();
    // The name is the time of the click, not of the write.
    const QString strBaseName = CaptureBaseName();
    m_pSnapshotLink->Run(SnapshotPool(), 0, [pPort, nPicType, strDir, strBaseName] {
        QString strPath;
        const int nResult = CapPic(pPort->nPort, nPicType, strDir, strBaseName, &strPath);
        return std::pair(nResult, strPath);
    }, [nSerial](CPlayWnd *pWnd, const std::pair<int, QString> &result) { pWnd->On_CapPicDone(nSerial, result.first, result.second); });
    return 1;
}

bool CPlayWnd::On_CapPicDone(quint32 nOpenSerial, int nResult, QString strPath)
{
    // The notice belongs to the picture it names: after a stop, close or another open it is not
    // drawn over what the window shows now (the file is written all the same).
    if (nOpenSerial == m_nOpenSerial.load()) {
        switch (nResult) {
        case 1:
            SetInfoText(LangText("IDS_MainWnd_CaptureSuccess", "Capture succeeded.") + " : " + strPath, true, strPath);
            break;
        case 2:
            SetInfoText(LangText("IDS_Global_DiskNotEnough", "No enough space."), false, QString());
            break;
        case 3:
            SetInfoText(LangText("IDS_FileCutDlg_WriteFileFail", "Failed to write the file."), false, QString());
            break;
        default:
            SetInfoText(LangText("IDS_MainWnd_CaptureFail", "Capture failed."), false, QString());
            break;
        }
        RestartInfoTimer();
    } else {
        qDebug("CPlayWnd::On_CapPicDone() the window moved on; no notice m_nSubWndIndex=%d", m_nSubWndIndex);
    }
    emit Sig_CapPicFinished(m_nSubWndIndex, nResult, strPath);
    return true;
}

int CPlayWnd::SnapshotsInFlight()
{
    return SnapshotPool().InFlight();
}

void CPlayWnd::ClickCaptureNotice(const QPoint &pt)
{
    const int nTextHeight = m_nInfoTextHeight;
    const QString strPath = GetCapFilePath();
    // The notice is drawn on the picture, which the aspect ratio may place below or beside black
    // bars: the click counts from the picture's top-left, inside the picture only.
    const QRect rcPicture = m_pDisplayWnd ? m_pDisplayWnd->geometry() : rect();
    const QPoint ptPicture = pt - rcPicture.topLeft();
    if (!m_bInfoTextClickable || nTextHeight <= 0 || strPath.isEmpty() || ptPicture.x() < 0
        || ptPicture.x() >= rcPicture.width() || ptPicture.y() < 0 || ptPicture.y() > nTextHeight + 5)
        return;
    bool bExist = false;
    if (CPlayHelper::IsFileExist(strPath, &bExist) && bExist)
        CPlayHelper::ShowInFolder(strPath);
}

// ---- Continuous capture

int CPlayWnd::SetConCap(bool bStart, int nMode, int nInterval, int nCount, QString strDir, int nPicType)
{
    if ((nMode != CONCAP_MODE_BY_TIME && nMode != CONCAP_MODE_BY_FRAME) ||
        (nPicType != CAPTURE_PIC_BMP && nPicType != CAPTURE_PIC_JPEG) || nInterval < 0 || nCount <= 0 ||
        strDir.isEmpty() || !IsPlayingOrPaused(m_nPlayState))
        return 0;
    if (bStart) {
        const qint64 nNeed = qint64(m_nFrameHeight) * m_nFrameWidth * 3 / 2 * kRingFrames;
        if (!m_pConCapRing || m_pConCapRing->nSize < nNeed) {
            const qint64 nBytes = std::max(nNeed, kMinRingBytes);
            if (nBytes > std::numeric_limits<int>::max())
                return 0;
            // Frames still queued keep the old ring until they are written.
            ConCapRingPtr pRing;
            try {
                pRing = std::make_shared<CConCapRing>(int(nBytes));
            } catch (...) {
                return 0;
            }
            if (!pRing->pBuf)
                return 0;
            m_pConCapRing = std::move(pRing);
        }
        std::shared_ptr<ConCapJob> pJob;
        try {
            pJob = std::make_shared<ConCapJob>();
        } catch (...) {
            return 0;
        }
        m_nConCapMode = nMode;
        m_nConCapInterval = nInterval;
        m_nConCapMaxCount = nCount;
        m_strConCapDir = strDir;
        m_nConCapPicType = nPicType;
        pJob->nMode = nMode;
        pJob->nInterval = nInterval;
        pJob->nMaxCount = nCount;
        pJob->strDir = strDir;
        pJob->nPicType = nPicType;
        pJob->pRing = m_pConCapRing;
        m_pConCapJob.store(std::move(pJob));
        SetInfoText(LangText("IDS_MainWnd_ConCapWarningDiskSpace", "Continuous capturing,please note the disk space!"),
                    false, QString());
    } else {
        m_pConCapJob.store(nullptr);   // frames already queued are still written
        SetInfoText(LangText("IDS_MainWnd_ConCapCompleted", "Continuous shooting completed."), false, QString());
    }
    RestartInfoTimer();
    return 1;
}

void CPlayWnd::EndConCapJob(const std::shared_ptr<ConCapJob> &pJob, int nNotice)
{
    std::shared_ptr<ConCapJob> pExpected = pJob;
    if (!m_pConCapJob.compare_exchange_strong(pExpected, nullptr))
        return;   // stopped or restarted on the GUI thread meanwhile
    m_nPendingNotice = nNotice;
    emit Sig_DelayDisplayInfoTimer(true);
    emit Sig_UpdateCtrlStatus();
}

// Display thread. Never blocks: one copy into memory allocated in advance and one node queued.
bool CPlayWnd::PostConCapData(DisplayFrameInfo *pstDisplayInfo)
{
    const std::shared_ptr<ConCapJob> pJob = m_pConCapJob.load();
    CConCapThread *pThread = m_pConCapThread;
    if (!pThread || !pJob || !pJob->pRing || !pJob->pRing->pBuf || !pstDisplayInfo)
        return false;
    const DisplayFrameInfo &st = *pstDisplayInfo;
    if (!st.pBuf || st.nBufLen <= 0 || st.nWidth <= 0 || st.nHeight <= 0 || st.nType != KESTRA_T_YV12 ||
        qint64(st.nBufLen) != qint64(st.nWidth) * st.nHeight * 3 / 2)
        return false;
    if (pJob->nCount >= pJob->nMaxCount) {
        EndConCapJob(pJob, 1);
        return true;
    }
    const qint64 nNowMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    if (pJob->nFreeAskedMs < 0 || nNowMs - pJob->nFreeAskedMs >= kFreeSpaceAskMs) {
        quint64 nFree = 0;
        if (!s_pfnDiskFreeSpace.load()(pJob->strDir, &nFree)) {
            qDebug("CPlayWnd::PostConCapData GetDiskFreeSpace fail");
            return false;
        }
        pJob->nFreeAskedMs = nNowMs;
        pJob->nFreeBytes = nFree;
    }
    const quint64 nPictureBytes = quint64(st.nWidth) * quint64(st.nHeight) * 4;
    if (pJob->nFreeBytes <= nPictureBytes) {
        EndConCapJob(pJob, 2);
        return false;
    }
    if (pJob->nMode == CONCAP_MODE_BY_FRAME) {
        if (pJob->nFrameCounter != -1 && pJob->nFrameCounter < pJob->nInterval) {
            ++pJob->nFrameCounter;
            return false;
        }
    } else if (pJob->nMode == CONCAP_MODE_BY_TIME) {
        if (qAbs(qint64(st.nStamp) - pJob->nLastStamp) < qint64(pJob->nInterval) * 1000)
            return false;
    } else {
        return false;
    }
    CConCapRing &ring = *pJob->pRing;
    const int nOffset = ring.nPos;
    if (nOffset >= ring.nSize || qint64(nOffset) + st.nBufLen >= ring.nSize ||
        pThread->IsRegionBusy(&ring, nOffset, st.nBufLen))
        return false;   // the ring is full: a later frame tries again
    std::memcpy(ring.pBuf.get() + nOffset, st.pBuf, size_t(st.nBufLen));
    DisplayFrameInfo stCopy = st;
    stCopy.pBuf = ring.pBuf.get() + nOffset;
    const QString strPath = CPlayHelper::JoinPath(pJob->strDir, CaptureBaseName() + CaptureExt(pJob->nPicType));
    if (!pThread->AddConCapData(&stCopy, pJob->pRing, nOffset, strPath, pJob->nPicType, m_nSubWndIndex))
        return false;   // the worker's queue is full: this frame is dropped, not counted
    ++pJob->nCount;
    pJob->nFrameCounter = 1;
    pJob->nLastStamp = st.nStamp;
    const qint64 nNext = qint64(nOffset) + st.nBufLen;
    if (nNext >= ring.nSize)
        ring.nPos = 0;
    else
        ring.nPos = (qint64(nOffset) + 2 * qint64(st.nBufLen) < ring.nSize) ? int(nNext) : 0;
    return true;
}

bool CPlayWnd::ConCapPicFail()
{
    if (!m_pConCapThread)
        return false;
    m_pConCapThread->DelNodeByWndIndex(m_nSubWndIndex);
    m_pConCapJob.store(nullptr);
    SetInfoText(LangText("IDS_MainWnd_CaptureFail", "Capture failed."), false, QString());
    RestartInfoTimer();
    emit Sig_UpdateCtrlStatus();
    return true;
}
