/*
 * Connects engine ports to objects a test can question from its own thread. The engine calls
 * static functions with a user pointer, which they cast back to the sink or log that stores the
 * result. Pictures and the list of displayed frames are guarded by a mutex, plain counts are
 * atomic. A port is taken, given its callbacks, opened and finally freed, so a sink or log must
 * outlive the ports that use it.
 */
#include "tests/engine/EngineTestUtil.h"

#include "engine/playback/src/PortPacing.h"
#include "engine/playback/src/PortTuning.h"

#include <QMutexLocker>
#include <QTest>

#include <chrono>

namespace enginetest {

CTestSink::CTestSink(int nWidth, int nHeight) : m_nWidth(nWidth), m_nHeight(nHeight)
{
    // The engine keeps hold of this address through the sink, so the object must stay where it is
    // while a port uses it.
    m_sink.pUser = this;
    m_sink.fnGetSize = &CTestSink::GetSize;
    m_sink.fnPostFrame = &CTestSink::Post;
}

void CTestSink::SetSize(int nWidth, int nHeight)
{
    QMutexLocker lock(&m_mutex);
    m_nWidth = nWidth;
    m_nHeight = nHeight;
}

QImage CTestSink::Last() const
{
    // The returned image shares its pixels with m_img, which is harmless because Post replaces
    // m_img and never paints into it.
    QMutexLocker lock(&m_mutex);
    return m_img;
}

int CTestSink::LastIndex() const
{
    // Works on its own copy after the lock is released, so reading the index does not hold up a
    // post.
    const QImage img = Last();
    return img.isNull() ? -1 : fixture::ReadFrameIndex(img);
}

void CTestSink::GetSize(void *pUser, int *pnWidth, int *pnHeight)
{
    auto *p = static_cast<CTestSink *>(pUser);
    QMutexLocker lock(&p->m_mutex);
    *pnWidth = p->m_nWidth;
    *pnHeight = p->m_nHeight;
}

void CTestSink::Post(void *pUser, const KESTRA_PICTURE *pPic, unsigned int)
{
    auto *p = static_cast<CTestSink *>(pUser);
    // BGRA bytes are QImage's ARGB32 on a little-endian machine; copy: the buffer is the engine's.
    QImage img(pPic->pBgra, pPic->nWidth, pPic->nHeight, pPic->nStride, QImage::Format_ARGB32);
    QImage copy = img.copy();
    {
        // The pixels were copied before the lock was taken, so it is held only for the move.
        QMutexLocker lock(&p->m_mutex);
        p->m_img = std::move(copy);
    }
    // Counted after the picture is stored, so a test that sees the count rise finds that picture
    // or a later one in Last.
    p->m_nPosts.fetch_add(1);
}

void CCallbackLog::Register(int nPort)
{
    Kestra_SetDisplayCallBackEx(nPort, &CCallbackLog::OnDisplay, this);
    Kestra_SetDecCallBackExMend(nPort, &CCallbackLog::OnDecode, nullptr, 0, this);
    Kestra_SetFileEndCallback(nPort, &CCallbackLog::OnFileEnd, this);
    Kestra_SetFileRefCallBack(nPort, &CCallbackLog::OnFileRef, this);
    Kestra_RegisterDrawFun(nPort, &CCallbackLog::OnDraw, this);
}

QList<int> CCallbackLog::Displayed() const
{
    // A copy of its own, not a shared one: the callback appends to the log while the caller still
    // holds the copy, and Qt's check whether a list is shared (inside Qt, unseen by the thread
    // sanitizer) is all that would stand between the two.
    QMutexLocker lock(&m_mutex);
    return QList<int>(m_lstDisplayed.cbegin(), m_lstDisplayed.cend());
}

int CCallbackLog::LastDisplayed() const
{
    QMutexLocker lock(&m_mutex);
    // -2 means that no frame has been displayed since the last Clear.
    return m_lstDisplayed.isEmpty() ? -2 : m_lstDisplayed.last();
}

void CCallbackLog::Clear()
{
    QMutexLocker lock(&m_mutex);
    m_lstDisplayed.clear();
    // The file-index, bad-record and misnumbered counts are kept, so IndexReady stays true across
    // a Clear.
    m_nDisplay = m_nDecode = m_nFileEnd = m_nDraw = m_nAny = 0;
}

void CCallbackLog::OnDisplay(KESTRA_DISPLAY_INFO *pInfo)
{
    auto *p = static_cast<CCallbackLog *>(pInfo->nUser);
    // YV12 has a full-size brightness plane and two quarter-size colour planes, so 320 x 240 needs
    // 115200 bytes. The brightness plane comes first with rows as long as the width, which is why
    // the width also serves as stride below.
    if (pInfo->nType != KESTRA_T_YV12 || pInfo->nBufLen != pInfo->nWidth * pInfo->nHeight * 3 / 2)
        p->m_nBadRecord.fetch_add(1);
    const int nIndex = fixture::ReadFrameIndexY(reinterpret_cast<const uint8_t *>(pInfo->pBuf), pInfo->nWidth,
                                                pInfo->nHeight, pInfo->nWidth);
    {
        QMutexLocker lock(&p->m_mutex);
        p->m_lstDisplayed.append(nIndex);
    }
    // Raised after the append, so a test that has waited for n frames finds them in the list.
    p->m_nDisplay.fetch_add(1);
    p->m_nAny.fetch_add(1);
}

void CCallbackLog::OnDecode(int, char *pBuf, int nSize, KESTRA_FRAME_INFO *pInfo, void *pUser)
{
    auto *p = static_cast<CCallbackLog *>(pUser);
    // A record of the wrong size is only counted; its pixels are not read for an index.
    if (nSize != pInfo->nWidth * pInfo->nHeight * 3 / 2)
        p->m_nBadRecord.fetch_add(1);
    else if (p->m_bCheckNumbers &&
             fixture::ReadFrameIndexY(reinterpret_cast<const uint8_t *>(pBuf), pInfo->nWidth, pInfo->nHeight,
                                      pInfo->nWidth) != int(pInfo->dwFrameNum))
        p->m_nMisnumbered.fetch_add(1);
    p->m_nDecode.fetch_add(1);
    p->m_nAny.fetch_add(1);
}

void CCallbackLog::OnFileEnd(int, void *pUser)
{
    auto *p = static_cast<CCallbackLog *>(pUser);
    p->m_nFileEnd.fetch_add(1);
    p->m_nAny.fetch_add(1);
}

void CCallbackLog::OnFileRef(int, void *pUser)
{
    // Not added to m_nAny, so an index callback does not count as a sign of activity in Any.
    static_cast<CCallbackLog *>(pUser)->m_nFileRef.fetch_add(1);
}

void CCallbackLog::OnDraw(int, KESTRA_PICTURE *pDc, void *pUser)
{
    auto *p = static_cast<CCallbackLog *>(pUser);
    // Paint a marker into the corner, as the program paints its text: the sink must see it.
    for (int y = 0; y < 4 && y < pDc->nHeight; ++y)
        for (int x = 0; x < 4 && x < pDc->nWidth; ++x) {
            // Rows are nStride bytes apart and pixels four. Blue and green become 0 and red 255,
            // and the fourth byte is left as it was.
            unsigned char *px = pDc->pBgra + y * pDc->nStride + x * 4;
            px[0] = 0;
            px[1] = 0;
            px[2] = 255;
        }
    p->m_nDraw.fetch_add(1);
    p->m_nAny.fetch_add(1);
}

QString MakeFixture(const QTemporaryDir &dir, const QString &strName, const fixture::VideoSpec &spec)
{
    const QString strPath = dir.filePath(strName);
    std::string strErr;
    if (!fixture::MakeVideo(strPath.toStdString(), spec, &strErr)) {
        // The reason goes to the test log and the caller gets an empty path, which it has to
        // check.
        qWarning("fixture %s: %s", qPrintable(strName), strErr.c_str());
        return QString();
    }
    return strPath;
}

int OpenPort(const QString &strPath)
{
    return OpenPort(strPath, nullptr);
}

int OpenPort(const QString &strPath, CCallbackLog *pLog)
{
    int nPort = -1;
    if (!Kestra_GetPort(&nPort))
        return -1;
    if (pLog)
        pLog->Register(nPort);
    if (!Kestra_OpenFile(nPort, strPath.toUtf8().constData())) {
        // The port is given back here because the caller, seeing only -1, could not free it.
        Kestra_FreePort(nPort);
        return -1;
    }
    return nPort;
}

bool LateSkipsOver()
{
    using namespace kestra;
    const auto tNow = tuning::Clock::now();
    const auto nRecoverMs = std::chrono::duration_cast<std::chrono::milliseconds>(tuning::kRecover).count();
    // Both conditions are judged at the same moment: the last late frame of any port must be at
    // least the recovery time ago, and the shared drop level must be back at 0.
    return tuning::SteadyMs(tNow) - tuning::g_nLastLateAnyMs.load() >= nRecoverMs && pacing::Level(tNow) == 0;
}

CPortGuard::~CPortGuard()
{
    for (const int nPort : std::as_const(m_lstPorts))
        Kestra_FreePort(nPort);
}

bool CPortGuard::Take(int *pnPort)
{
    if (!Kestra_GetPort(pnPort))
        return false;
    Hold(*pnPort);
    return true;
}

int CPortGuard::Open(const QString &strPath, CCallbackLog *pLog)
{
    const int nPort = OpenPort(strPath, pLog);
    // 0 counts as a valid port. After a failure there is nothing to hold, since OpenPort has
    // already freed it.
    if (nPort >= 0)
        Hold(nPort);
    return nPort;
}

void CPortGuard::Hold(int nPort)
{
    // Holding a port twice would make the destructor free it twice.
    if (!m_lstPorts.contains(nPort))
        m_lstPorts.append(nPort);
}

bool CPortGuard::Free(int nPort)
{
    // Dropped from the list first, so the destructor does not free the same number again.
    m_lstPorts.removeAll(nPort);
    return Kestra_FreePort(nPort) != 0;
}

} // namespace enginetest
