// Shared pieces of the main-window tests: fixtures in the test's folder, a main window made,
// initialised and shown over a configuration file of the test's own, modal boxes and pickers
// answered from a timer, and the texts of the language files as they stand on disk.
#pragma once

#include "app/CLumivueDlg.h"
#include "config/CConfigParser.h"
#include "playback/CDlgShow.h"
#include "playback/CPlayWnd.h"
#include "playback/CVideoSurface.h"
#include "playlist/CPlaylist.h"
#include "tests/playback/FileOpenWait.h"
#include "tests/support/MediaFixture.h"
#include "tests/support/TestWait.h"
#include "tools/CFileMergeDlg.h"
#include "tools/CFormatConvertDlg.h"
#include "ui/CSkinButton.h"
#include "ui/CustomMessageBox.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QSemaphore>
#include <QThreadPool>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace mainwndtest {

inline fixture::VideoSpec Spec(int nFrames = 75)
{
    fixture::VideoSpec spec;
    spec.nFrames = nFrames;
    spec.nWidth = 320;
    spec.nHeight = 240;
    spec.nGop = 25;
    return spec;
}

inline QString MakeFixture(const QTemporaryDir &dir, const QString &strName, const fixture::VideoSpec &spec = Spec())
{
    const QString strPath = dir.filePath(strName);
    std::string strErr;
    if (!fixture::MakeVideo(QFile::encodeName(strPath).toStdString(), spec, &strErr)) {
        qWarning("fixture %s: %s", qPrintable(strName), strErr.c_str());
        return QString();
    }
    return strPath;
}

// A file that is no recording at all.
inline QString MakeJunk(const QTemporaryDir &dir, const QString &strName)
{
    const QString strPath = dir.filePath(strName);
    QFile f(strPath);
    if (f.open(QIODevice::WriteOnly))
        f.write(QByteArray(4096, 'x'));
    return strPath;
}

// Two recordings for synchronous play, syncA.mp4 and syncB.mp4 in the test's folder, of nFrames
// each; B starts a second after A on the wall clock.
inline bool MakeSyncPair(const QTemporaryDir &dir, int nFrames, QString *pA, QString *pB)
{
    fixture::VideoSpec spec = Spec(nFrames);
    spec.nWallClockStartMs = 1700000000000LL;
    *pA = dir.filePath(QStringLiteral("syncA.mp4"));
    *pB = dir.filePath(QStringLiteral("syncB.mp4"));
    std::string strErr;
    if (!fixture::MakeSyncPair(QFile::encodeName(*pA).toStdString(), QFile::encodeName(*pB).toStdString(), spec, 1000,
                               &strErr)) {
        qWarning("sync pair: %s", strErr.c_str());
        return false;
    }
    return true;
}

// Three recordings for synchronous play, a.mp4, b.mp4 and c.mp4 in the test's folder, of 250
// frames (10 s) each, starting a second apart on the wall clock.
inline bool MakeSyncThree(const QTemporaryDir &dir, QString *pA, QString *pB, QString *pC)
{
    struct { QString *pstr; const char *szName; int nOffsetS; } aFiles[] = {
        {pA, "a.mp4", 0}, {pB, "b.mp4", 1}, {pC, "c.mp4", 2},
    };
    for (auto &f : aFiles) {
        fixture::VideoSpec spec = Spec(250);
        spec.nWallClockStartMs = 1700000000000LL + qint64(f.nOffsetS) * 1000;
        *f.pstr = MakeFixture(dir, QString::fromLatin1(f.szName), spec);
        if (f.pstr->isEmpty())
            return false;
    }
    return true;
}

inline std::unique_ptr<CLumivueDlg> MakeMainWnd(const QString &strConfigPath)
{
    auto pDlg = std::make_unique<CLumivueDlg>();
    pDlg->SetConfigPath(strConfigPath);
    pDlg->Init();
    pDlg->show();
    if (!QTest::qWaitForWindowExposed(pDlg.get(), testwait::Ms(5000)))
        qWarning("the main window was not exposed");
    return pDlg;
}

inline bool WriteConfig(const QString &strPath, const CONFIG_INFO &stInfo)
{
    CONFIG_INFO stCopy = stInfo;
    return CConfigParser().SaveConfigFile(strPath, &stCopy);
}

// The defaults in English: the texts the tests compare with.
inline CONFIG_INFO EnglishConfig()
{
    CONFIG_INFO stInfo;
    stInfo.Language = LANGUAGE_TYPE_ENGLISH;
    return stInfo;
}

// The test's main window, if any, uninitialised (its configuration saved) and gone.
inline void CloseMainWnd(std::unique_ptr<CLumivueDlg> &pDlg)
{
    if (pDlg)
        pDlg->UnInit();
    pDlg.reset();
}

// The main window a test starts over with: the one before closed, a new one over stInfo written
// to strConfig, showing nWnds windows (0: as the configuration has it).
inline bool FreshMainWnd(std::unique_ptr<CLumivueDlg> &pDlg, const QString &strConfig, const CONFIG_INFO &stInfo,
                         int nWnds = 0)
{
    CloseMainWnd(pDlg);
    if (!WriteConfig(strConfig, stInfo))
        return false;
    pDlg = MakeMainWnd(strConfig);
    if (nWnds > 0)
        pDlg->DlgShow()->SetPlayWndNum(nWnds);
    return true;
}

inline CONFIG_INFO ReadConfigFile(const QString &strPath)
{
    CONFIG_INFO stInfo;
    CConfigParser().LoadConfigFile(strPath, &stInfo);
    return stInfo;
}

// The text a language file holds for a key, read from the file itself (not through the lookup).
inline QString FileText(const QString &strFile, const QString &strKey)
{
    QFile f(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("languages/") + strFile));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QString strAll = QString::fromUtf8(f.readAll());
    const QRegularExpression re(QStringLiteral("<String Key=\"%1\">([^<]*)</String>").arg(strKey));
    const QRegularExpressionMatch m = re.match(strAll);
    return m.hasMatch() ? m.captured(1) : QString();
}

// Turns synchronous play on through the main window and waits for the start (the files are
// analysed and the windows reopened on workers) to end: whether it is on, rulers and all.
inline bool StartSyncPlay(CLumivueDlg &dlg)
{
    QSignalSpy spy(dlg.DlgShow(), &CDlgShow::Sig_SyncPlayStartFinished);
    if (!dlg.On_SyncPlay() || (spy.isEmpty() && !spy.wait(testwait::Ms(20000))))
        return false;
    return spy.takeFirst().at(0).toBool() && dlg.IsSyncPlay();
}

// The work that reads files, on the pools of its owners: the windows' opens, the main window's
// looks (a drop's, an entry's check), the grid's synchronous-start analyses; given up ones too.
inline int FileWorkInFlight()
{
    return CPlayWnd::OpenPool().InFlight() + CLumivueDlg::FileLookPool().InFlight() + CDlgShow::SyncTimesPool().InFlight();
}

// Nothing of it is left (given up ones included, once they end).
inline bool FileWorkDone(int nTimeoutMs = 15000)
{
    return testwait::For([] { return FileWorkInFlight() == 0; }, nTimeoutMs);
}

inline int ShownIndex(const CDlgShow &grid, int nIndex)
{
    CPlayWnd *pWnd = grid.GetPlayWnd(nIndex);
    return pWnd ? fixture::ReadFrameIndex(pWnd->GetDisplayWnd()->LastImage()) : -1;
}

// OpenFileList lists and hands over one file per turn of the event loop: a test that looks at the
// playlist or the windows after a list of files waits until every file of it is listed and
// handed to its window, then for the opens to end.
inline bool WaitListOpens(const CLumivueDlg &dlg, int nTimeoutMs = 15000)
{
    return testwait::For([&] { return !dlg.IsListOpenPending(); }, nTimeoutMs) && WaitFileOpens(*dlg.DlgShow(), nTimeoutMs);
}

// No window opens and no entry is checked: a list that went on past files that failed is done.
inline bool WaitOpensAndChecks(const CLumivueDlg &dlg, int nTimeoutMs = 15000)
{
    return testwait::For([&] {
        for (int k = 0; k < CDlgShow::kMaxWnd; ++k)
            if (dlg.DlgShow()->IsFileOpening(k))
                return false;
        return !dlg.IsEntryCheckPending();
    }, nTimeoutMs);
}

// The Stop button pressed as a user presses it: false when it is not offered.
inline bool ClickStop(CLumivueDlg &dlg)
{
    auto *pStop = dlg.findChild<CSkinButton *>(QStringLiteral("m_pBtnStop"));
    if (!pStop || !pStop->isVisible() || !pStop->isEnabled())
        return false;
    QTest::mouseClick(pStop, Qt::LeftButton);
    return true;
}

// Whether a merge or conversion dialog still measures files added to it (their rows come after).
inline bool ToolListMeasuring(QWidget *pDlg)
{
    if (auto *pMerge = qobject_cast<CFileMergeDlg *>(pDlg))
        return pMerge->IsMeasuring();
    if (auto *pConvert = qobject_cast<CFormatConvertDlg *>(pDlg))
        return pConvert->IsMeasuring();
    return false;
}

inline Item_FileInfo EntryInfo(const CPlaylist &list, int nRow)
{
    Item_FileInfo stInfo;
    if (CPlaylistItem *pItem = list.ItemWidget(nRow))
        pItem->GetFileInfo(&stInfo);
    return stInfo;
}

// Takes every thread of a pool (the open pool unless told) until released (or destroyed):
// whatever is started on the pool meanwhile waits for its turn. The hold counts as other work
// than the pool's own (a kind its owner does not name).
class PoolHold
{
public:
    explicit PoolHold(CWorkerPool &pool = CPlayWnd::OpenPool())
    {
        m_nThreads = pool.MaxThreads();
        // The holding jobs own what they wait on: a job that starts only after a hold that did
        // not get every thread in time is gone still finds its way out.
        for (int i = 0; i < m_nThreads; ++i)
            pool.Start(CWorkerPool::kKinds - 1, [pState = m_pState] {
                pState->semIn.release();
                pState->semGo.acquire();
            });
        m_bHeld = m_pState->semIn.tryAcquire(m_nThreads, testwait::Ms(15000));
    }
    ~PoolHold() { Release(); }
    PoolHold(const PoolHold &) = delete;
    PoolHold &operator=(const PoolHold &) = delete;
    bool IsHeld() const { return m_bHeld; }
    void Release()
    {
        if (!m_bReleased) {
            m_bReleased = true;
            m_pState->semGo.release(m_nThreads);
        }
    }

private:
    struct State
    {
        QSemaphore semIn;
        QSemaphore semGo;
    };
    std::shared_ptr<State> m_pState = std::make_shared<State>();
    int m_nThreads = 0;
    bool m_bHeld = false;
    bool m_bReleased = false;
};

// Answers every modal box (OK) and file picker (cancel) that shows, and keeps what it saw: the
// box's texts and the picker's kind. The box is looked for until it shows, so the call that opens
// it may come after this object is made.
class ModalCloser : public QObject
{
public:
    ModalCloser()
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            QWidget *pModal = QApplication::activeModalWidget();
            if (auto *pBox = qobject_cast<CustomMessageBox *>(pModal)) {
                for (QLabel *pLabel : pBox->findChildren<QLabel *>())
                    if (!pLabel->text().isEmpty())
                        m_lstTexts << pLabel->text();
                ++m_nBoxes;
                pBox->accept();
            } else if (auto *pPicker = qobject_cast<QFileDialog *>(pModal)) {
                m_lstPickers << (pPicker->fileMode() == QFileDialog::Directory ? QStringLiteral("folder")
                                                                              : QStringLiteral("files"));
                pPicker->reject();
            }
        });
        m_timer.start();
    }
    int Boxes() const { return m_nBoxes; }
    QStringList Texts() const { return m_lstTexts; }
    QStringList Pickers() const { return m_lstPickers; }
    void Clear()
    {
        m_nBoxes = 0;
        m_lstTexts.clear();
        m_lstPickers.clear();
    }

private:
    QTimer m_timer;
    int m_nBoxes = 0;
    QStringList m_lstTexts;
    QStringList m_lstPickers;
};

// Answers the modal dialogs that an entry opens, looking every 10 ms: the n-th new modal widget
// goes to the n-th step, run queued so that a step may open a further modal (a notice) which the
// next step answers; a modal beyond the steps is rejected. Keeps what showed.
class ModalScript : public QObject
{
public:
    using Step = std::function<void(QWidget *)>;
    // The newest script answers; an older one still alive stands aside.
    explicit ModalScript(QList<Step> lstSteps = {}) : m_lstSteps(std::move(lstSteps))
    {
        s_pActive = this;
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { Look(); });
        m_timer.start();
    }
    ~ModalScript() override
    {
        if (s_pActive == this)
            s_pActive = nullptr;
    }
    QStringList Seen() const { return m_lstSeen; }
    // The size each showed at, and the least its layout allows.
    QList<QSize> Sizes() const { return m_lstSizes; }
    QList<QSize> MinSizes() const { return m_lstMinSizes; }
    QStringList BoxTexts() const { return m_lstBoxTexts; }

    static void End(QWidget *pWidget, bool bAccept = false)
    {
        if (auto *pDlg = qobject_cast<QDialog *>(pWidget))
            bAccept ? pDlg->accept() : pDlg->reject();
        else
            pWidget->close();
    }

private:
    void Look()
    {
        QWidget *pTop = QApplication::activeModalWidget();
        if (!pTop || s_pActive != this)
            return;
        for (const QPointer<QWidget> &p : std::as_const(m_lstHandled))
            if (p == pTop)
                return;
        m_lstHandled << pTop;
        m_lstSeen << QString::fromLatin1(pTop->metaObject()->className());
        m_lstSizes << pTop->size();
        m_lstMinSizes << pTop->minimumSizeHint().expandedTo(pTop->minimumSize());
        if (qobject_cast<CustomMessageBox *>(pTop))
            for (QLabel *pLabel : pTop->findChildren<QLabel *>())
                if (!pLabel->text().isEmpty())
                    m_lstBoxTexts << pLabel->text();
        const Step step = m_lstSteps.isEmpty() ? Step([](QWidget *p) { End(p); }) : m_lstSteps.takeFirst();
        QPointer<QWidget> pGuard(pTop);
        QMetaObject::invokeMethod(this, [step, pGuard] { if (pGuard) step(pGuard); }, Qt::QueuedConnection);
    }

    QTimer m_timer;
    QList<Step> m_lstSteps;
    QList<QPointer<QWidget>> m_lstHandled;
    QStringList m_lstSeen;
    QList<QSize> m_lstSizes;
    QList<QSize> m_lstMinSizes;
    QStringList m_lstBoxTexts;
    static inline ModalScript *s_pActive = nullptr;
};

} // namespace mainwndtest
