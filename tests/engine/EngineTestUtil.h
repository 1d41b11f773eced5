// Shared pieces of the engine tests: a render sink that keeps the last posted picture, a recorder
// of the display / decode / file-end / file-index callbacks, and fixture helpers.
#pragma once

#include "engine/playback/include/Kestra.h"
#include "tests/support/MediaFixture.h"
#include "tests/support/TestWait.h"

#include <QImage>
#include <QList>
#include <QMutex>
#include <QString>
#include <QTemporaryDir>

#include <atomic>

// Waits (polling, up to 10 s grown by the time factor) until actual == expected, then compares:
// the wait ends as soon as the engine delivers, and a failure still prints both values.
#define ENGINE_WAIT_COMPARE(actual, expected)                                                       \
    do {                                                                                           \
        (void)testwait::For([&] { return (actual) == (expected); }, 10000);                        \
        QCOMPARE(actual, expected);                                                                \
    } while (false)

namespace enginetest {

// The program's side of the render sink: keeps a copy of the last picture.
class CTestSink
{
public:
    explicit CTestSink(int nWidth = 320, int nHeight = 240);
    KESTRA_RENDER_SINK *Handle() { return &m_sink; }
    void SetSize(int nWidth, int nHeight);
    QImage Last() const;
    int Posts() const { return m_nPosts.load(); }
    // Frame index drawn in the last picture (-1 when none can be read).
    int LastIndex() const;

private:
    static void GetSize(void *pUser, int *pnWidth, int *pnHeight);
    static void Post(void *pUser, const KESTRA_PICTURE *pPicture, unsigned int nSerial);
    KESTRA_RENDER_SINK m_sink;
    mutable QMutex m_mutex;
    QImage m_img;
    int m_nWidth, m_nHeight;
    std::atomic<int> m_nPosts{0};
};

// Records what the callbacks of one port deliver, from whatever engine thread they come.
class CCallbackLog
{
public:
    void Register(int nPort);
    QList<int> Displayed() const;     // frame index read from each displayed frame, in order
    int LastDisplayed() const;
    int DisplayCount() const { return m_nDisplay.load(); }
    int DecodeCount() const { return m_nDecode.load(); }
    int FileEnds() const { return m_nFileEnd.load(); }
    bool IndexReady() const { return m_nFileRef.load() > 0; }
    int IndexCallbacks() const { return m_nFileRef.load(); }
    int BadDisplayRecords() const { return m_nBadRecord.load(); }
    int Draws() const { return m_nDraw.load(); }
    // From now on every decoded frame's drawn index is compared with the frame number the decode
    // callback gives (exact once the file's index is there); the frames that differ.
    void CheckDecodeNumbers() { m_bCheckNumbers = true; }
    int MisnumberedDecodes() const { return m_nMisnumbered.load(); }
    // Any callback at all since the last Clear (used to prove silence after Stop/Close/Free).
    int Any() const { return m_nAny.load(); }
    void Clear();

private:
    static void OnDisplay(KESTRA_DISPLAY_INFO *pInfo);
    static void OnDecode(int nPort, char *pBuf, int nSize, KESTRA_FRAME_INFO *pInfo, void *pUser);
    static void OnFileEnd(int nPort, void *pUser);
    static void OnFileRef(int nPort, void *pUser);
    static void OnDraw(int nPort, KESTRA_PICTURE *pDc, void *pUser);
    mutable QMutex m_mutex;
    QList<int> m_lstDisplayed;
    std::atomic<int> m_nDisplay{0}, m_nDecode{0}, m_nFileEnd{0}, m_nFileRef{0}, m_nDraw{0};
    std::atomic<int> m_nBadRecord{0}, m_nAny{0};
    std::atomic<bool> m_bCheckNumbers{false};
    std::atomic<int> m_nMisnumbered{0};
};

// Frees every port it holds when it goes, on every way out of a test function: a failed check
// returns at once, and a port left playing would go on posting into the sinks and logs of a test
// that has gone (and into whatever the next test puts in their place). Declare it after the sinks,
// logs and callback state its ports use, so that it goes first and the ports are quiet before
// those are destroyed (Kestra_FreePort returns once no callback of the port runs).
class CPortGuard
{
public:
    CPortGuard() = default;
    CPortGuard(const CPortGuard &) = delete;
    CPortGuard &operator=(const CPortGuard &) = delete;
    ~CPortGuard();
    // Kestra_GetPort, the port held.
    bool Take(int *pnPort);
    // OpenPort on a held port; -1 on failure (the port freed again).
    int Open(const QString &strPath, CCallbackLog *pLog = nullptr);
    // A port taken some other way, held from now on.
    void Hold(int nPort);
    // Kestra_FreePort now, with its result; the port is not held any more either way.
    bool Free(int nPort);

private:
    QList<int> m_lstPorts;
};

// True once no port of this process is made to skip frames for lateness any more: a port playing
// at normal speed or slower that was late (a previous case's, on a loaded or sanitized machine)
// makes every port leave out non-reference frames for a second, and raises the drop level those
// ports share, which is forgotten a few seconds after the last of them went. A case that counts
// on every frame waits for it (testwait::For) before its play starts.
bool LateSkipsOver();

// Makes the fixture or fails the test with the maker's reason.
QString MakeFixture(const QTemporaryDir &dir, const QString &strName, const fixture::VideoSpec &spec);

// Opens a fixture on a fresh port; -1 on failure.
int OpenPort(const QString &strPath);
// The same with the log's callbacks registered before the open, so the file-index callback
// cannot come before the log listens.
int OpenPort(const QString &strPath, CCallbackLog *pLog);

} // namespace enginetest
