// CPlayWnd: play, pause, speed, direction, steps, seeking, position, the sync group and A-B repeat.
//
// The speed is the exponent m_nPlaySpeed (-4..4, speed = 2^exponent): the program's own count of
// Kestra_Fast / Kestra_Slow steps. Kestra_Play and Kestra_ReversePlay start at normal speed, so
// PlayNotSync applies the count again after every one of them.
#include "playback/CPlayWnd.h"

#include "playback/CVideoSurface.h"
#include "ui/LangText.h"

#include <QDebug>
#include <QTimer>

namespace {

// Limits the exponent, not the factor: 4 means 16 times as fast, -4 a sixteenth of normal speed.
constexpr int kMaxSpeedExp = 4;
// The A-B range is checked only twice a second, so play can run past B by up to half a second of
// frames before On_RepeatABTimer brings it back.
constexpr int kRepeatCheckMs = 500;

// A translated text with one "%d" for a count. The text comes from a language file: its other
// '%' sequences are shown as they stand, never read as a format.
QString FillCount(QString strText, int nCount)
{
    // Only the first "%d" is replaced. With "Speed * %d" and a count of 8 the result is "Speed *
    // 8"; a text without "%d" comes back unchanged, so a faulty translation loses the number but
    // cannot break the call.
    const qsizetype nAt = strText.indexOf(QLatin1String("%d"));
    if (nAt >= 0)
        strText.replace(nAt, 2, QString::number(nCount));
    return strText;
}

} // namespace

// Starts or resumes this window alone. A true result can also mean that play is only pending,
// because the file is still opening or the stream header has not arrived. Without bForce a window
// that is already playing is refused; with it the library is started again and the speed steps are
// repeated.
bool CPlayWnd::PlayNotSync(bool bForce)
{
    if (m_bFileOpening) {
        // The file is opening on its worker: it plays as soon as it is open (On_FileOpenDone).
        m_bPlayPending = true;
        return true;
    }
    // The state is read once, before the library call, because the later branches need to know
    // what the window was doing before this play.
    const int nState = m_nPlayState.load();
    if (m_lPort == -1 || (nState == PLAY_STATE_PLAYING && !bForce))
        return false;
    // A stream connects here only when it is stopped, has no client yet and no connection is under
    // way, so that a second press of play does not open a second connection.
    if (m_nSourceType == SOURCE_TYPE_STREAM && nState == PLAY_STATE_STOPPED && m_nClientId == -1 &&
        !IsNetConnecting() && !ConnectNetStream(m_strFilePath, m_nTransmitMode, m_nNetPort))
        return false;
    if (m_nSourceType == SOURCE_TYPE_STREAM && !m_bStreamHeaderIn.load()) {
        // The library opens the stream when its header arrives, and plays it then
        // (On_NetStreamHeaderReady); until then the play is pending and the window stays opened.
        m_bPlayPending = true;
        return true;
    }
    if (m_bBackPlay) {
        if (Kestra_ReversePlay(m_lPort) == 0) {
            qDebug("CPlayWnd::PlayNotSync() Kestra_ReversePlay Fail m_lPort=%d, dwErrorCode=%u", m_lPort,
                   Kestra_GetLastError(m_lPort));
            return false;
        }
    } else if (Kestra_Play(m_lPort, m_pDisplayWnd->SinkHandle()) == 0) {
        qDebug("CPlayWnd::PlayNotSync() Kestra_Play Fail m_lPort=%d, dwErrorCode=%u", m_lPort,
               Kestra_GetLastError(m_lPort));
        return false;
    }
    // m_nPlayState must still be paused or playing here, since GetFileTotalFrames and
    // GetCurrentFrameNum return 0 in other states. With 250 frames the test holds at frame 249.
    if (nState == PLAY_STATE_PAUSED) {
        const int nTotal = GetFileTotalFrames();
        if (nTotal > 0 && GetCurrentFrameNum() + 1 == nTotal) {
            // Paused on the last frame: resuming is the end of the file.
            m_nPlayState = PLAY_STATE_PLAYING;
            // With both repeat points set no end is signalled: On_RepeatABTimer moves the position
            // back into the range instead.
            if (!(m_bRepeatASet && m_bRepeatBSet))
                emit Sig_FileEnd(m_nSubWndIndex);
            return true;
        }
    }
    // Exponent 3 needs three Kestra_Fast calls, -2 needs two Kestra_Slow calls, and 0 needs none
    // because the start itself gives normal speed. The B-frame setting follows the same rule as in
    // Fast and Slow: 2 above normal speed, 0 otherwise.
    if (m_nPlaySpeed > 0) {
        ThrowBFrameNum(2);
        for (int i = 0; i < m_nPlaySpeed; ++i)
            if (Kestra_Fast(m_lPort) == 1)
                qDebug("CPlayWnd::PlayNotSync() Kestra_Fast succ");
    } else if (m_nPlaySpeed < 0) {
        ThrowBFrameNum(0);
        for (int i = 0; i < -m_nPlaySpeed; ++i)
            if (Kestra_Slow(m_lPort) == 1)
                qDebug("CPlayWnd::PlayNotSync() Kestra_Slow succ");
    }
    m_nPlayState = PLAY_STATE_PLAYING;
    return true;
}

// Acts on a playing window only, so a second call returns false. PlayNotSync is the way back and
// needs no bForce, since the state is then paused.
bool CPlayWnd::Pause()
{
    if (m_lPort == -1 || m_nPlayState.load() != PLAY_STATE_PLAYING)
        return false;
    qDebug("CPlayWnd::Pause()");
    if (Kestra_Pause(m_lPort, 1) == 0) {
        // The library goes on playing: the window must not claim otherwise.
        qDebug("CPlayWnd::Pause() Kestra_Pause Fail m_lPort=%d, dwErrorCode=%u", m_lPort, Kestra_GetLastError(m_lPort));
        return false;
    }
    m_nPlayState = PLAY_STATE_PAUSED;
    return true;
}

// Raises the exponent by one. While playing, the library takes the step first and the count
// follows only if it succeeds, which keeps both in line. While paused only the count changes, and
// PlayNotSync applies it on resuming.
bool CPlayWnd::Fast()
{
    const int nState = m_nPlayState.load();
    if (m_lPort == -1 || (nState != PLAY_STATE_PLAYING && nState != PLAY_STATE_PAUSED))
        return false;
    // At the limit nothing is sent to the library, but the speed text is still shown again and the
    // call counts as a success.
    if (m_nPlaySpeed >= kMaxSpeedExp) {
        m_nPlaySpeed = kMaxSpeedExp;
    } else {
        if (nState == PLAY_STATE_PLAYING && Kestra_Fast(m_lPort) == 0) {
            qDebug("CPlayWnd::Fast() Kestra_Fast Fail dwErr=%u", Kestra_GetLastError(m_lPort));
            return false;
        }
        ++m_nPlaySpeed;
        if (m_nPlaySpeed > 0)
            ThrowBFrameNum(2);
    }
    ShowSpeedText();
    return true;
}

// The mirror of Fast, with the same order: library step first, count second. A refused step leaves
// the count as it was.
bool CPlayWnd::Slow()
{
    const int nState = m_nPlayState.load();
    if (m_lPort == -1 || (nState != PLAY_STATE_PLAYING && nState != PLAY_STATE_PAUSED))
        return false;
    if (m_nPlaySpeed <= -kMaxSpeedExp) {
        m_nPlaySpeed = -kMaxSpeedExp;
    } else {
        if (nState == PLAY_STATE_PLAYING && Kestra_Slow(m_lPort) == 0) {
            qDebug("CPlayWnd::Slow() Kestra_Slow Fail dwErr=%u", Kestra_GetLastError(m_lPort));
            return false;
        }
        --m_nPlaySpeed;
        // The step from 1 to 0 also lands here, so returning to normal speed takes back the
        // B-frame setting that Fast made.
        if (m_nPlaySpeed < 1)
            ThrowBFrameNum(0);
    }
    ShowSpeedText();
    return true;
}

// Shows the factor, not the exponent: 3 gives 1 << 3 = 8 for speeding up, and -2 gives 1 << 2 = 4
// for slowing down. The text then stays until the restarted info timer runs out.
void CPlayWnd::ShowSpeedText()
{
    QString strText;
    if (m_nPlaySpeed >= 1)
        strText = FillCount(LangText("IDS_MainWnd_SpeedUp", "Speed * %d"), 1 << m_nPlaySpeed);
    else if (m_nPlaySpeed <= -1)
        strText = FillCount(LangText("IDS_MainWnd_SpeedDown", "Speed / %d"), 1 << -m_nPlaySpeed);
    else
        strText = LangText("IDS_Global_Play", "Playing");   // the status bar's default, not the button's
    // Only a capture notice opens its picture's folder; the speed replaces it and links nowhere.
    SetInfoText(strText, false, QString());
    RestartInfoTimer();
}

// Turns the direction of play. A member of the sync group is refused, and so is a file whose index
// is not marked as created. In a stopped window no library call is made: the direction is only
// stored, and PlayNotSync reads it at the next start.
bool CPlayWnd::BackPlay(bool bReverse)
{
    if (m_lPort == -1 || m_bSyncGroup || !m_bFileRefCreated.load())
        return false;
    const int nState = m_nPlayState.load();
    if (nState == PLAY_STATE_PAUSED || nState == PLAY_STATE_PLAYING) {
        if (bReverse) {
            if (Kestra_ReversePlay(m_lPort) == 0) {
                qDebug("CPlayWnd::BackPlay() Kestra_ReversePlay Fail m_lPort=%d, dwErrorCode=%u", m_lPort,
                       Kestra_GetLastError(m_lPort));
                return false;
            }
        } else if (Kestra_Play(m_lPort, m_pDisplayWnd->SinkHandle()) == 0) {
            qDebug("CPlayWnd::BackPlay() Kestra_Play Fail m_lPort=%d, dwErrorCode=%u", m_lPort,
                   Kestra_GetLastError(m_lPort));
            return false;
        }
        // A paused window stays paused, now facing the new way.
        if (nState == PLAY_STATE_PAUSED && Kestra_Pause(m_lPort, 1) == 0)
            qDebug("CPlayWnd::BackPlay() Kestra_Pause Fail m_lPort=%d, dwErrorCode=%u", m_lPort,
                   Kestra_GetLastError(m_lPort));
    }
    m_bBackPlay = bReverse;
    // Both start calls begin at normal speed, so the count is cleared to match; otherwise the next
    // PlayNotSync would apply old steps again.
    m_nPlaySpeed = 0;
    return true;
}

bool CPlayWnd::ThrowBFrameNum(int n)
{
    if (m_lPort == -1)
        return false;
    // A negative value is stopped before the cast, which would turn it into a huge unsigned count.
    if (n < 0 || Kestra_ThrowBFrameNum(m_lPort, unsigned(n)) == 0) {
        qDebug("Kestra_ThrowBFrameNum dwErr=%u", Kestra_GetLastError(m_lPort));
        return false;
    }
    m_nThrowBFrameNum = n;
    return true;
}

// Shows one frame and leaves the window paused, also when it was playing. The sync group is
// refused because a single step would move this window away from the others.
bool CPlayWnd::FrameForward()
{
    if (m_lPort == -1 || m_bSyncGroup)
        return false;
    if (Kestra_OneByOne(m_lPort) == 0) {
        qDebug("CPlayWnd::FrameForward() Kestra_OneByOne() Fail GetLastError()=%u", Kestra_GetLastError(m_lPort));
        return false;
    }
    m_nPlayState = PLAY_STATE_PAUSED;
    return true;
}

bool CPlayWnd::FrameBackward()
{
    if (m_lPort == -1 || m_bSyncGroup)
        return false;
    if (Kestra_OneByOneBack(m_lPort) == 0) {
        qDebug("CPlayWnd::FrameBackward() Kestra_OneByOneBack() Fail GetLastError()=%u", Kestra_GetLastError(m_lPort));
        return false;
    }
    m_nPlayState = PLAY_STATE_PAUSED;
    return true;
}

bool CPlayWnd::GoToStart()
{
    if (m_lPort == -1)
        return false;
    if (Kestra_SetCurrentFrameNum(m_lPort, 0) == 0) {
        qDebug("CPlayWnd::GoToStart() Kestra_SetCurrentFrameNum Fail m_lPort=%d, dwErrorCode=%u", m_lPort,
               Kestra_GetLastError(m_lPort));
        return false;
    }
    return true;
}

bool CPlayWnd::GoToEnd()
{
    if (m_lPort == -1)
        return false;
    // The frames count from 0, so in a file of 250 frames the last one is 249.
    const int nTotal = GetFileTotalFrames();
    if (Kestra_SetCurrentFrameNum(m_lPort, nTotal - 1) == 0) {
        qDebug() << "CPlayWnd::GoToEnd() Kestra_SetCurrentFrameNum Fail lTotalFrames=" << nTotal
                 << " dwError=" << Kestra_GetLastError(m_lPort);
        return false;
    }
    return true;
}

bool CPlayWnd::SetFramePos(int nFrame)
{
    if (m_lPort == -1)
        return false;
    if (Kestra_SetCurrentFrameNum(m_lPort, nFrame) == 0) {
        qDebug("CPlayWnd::SetFramePos() Kestra_SetCurrentFrameNum Fail dwErr=%u", Kestra_GetLastError(m_lPort));
        return false;
    }
    return true;
}

// The library takes milliseconds: 90 seconds become 90000.
bool CPlayWnd::SetTimePos(int nSeconds)
{
    // A negative time would reach the library as a time near 50 days.
    if (m_lPort == -1 || nSeconds < 0)
        return false;
    if (Kestra_SetPlayedTimeEx(m_lPort, unsigned(nSeconds) * 1000u) == 0) {
        qDebug("CPlayWnd::SetTimePos() Fail dwErr=%u", Kestra_GetLastError(m_lPort));
        return false;
    }
    return true;
}

// The gate for the four getters below, which return 0 when it is closed. Callers must therefore
// read a total of 0 as "not available", as PlayNotSync does with its nTotal > 0 test.
bool CPlayWnd::HasFilePosition() const
{
    const int nState = m_nPlayState.load();
    return m_lPort != -1 && (nState == PLAY_STATE_PLAYING || nState == PLAY_STATE_PAUSED) && m_nSourceType != SOURCE_TYPE_STREAM;
}

int CPlayWnd::GetFileTime()
{
    return HasFilePosition() ? int(Kestra_GetFileTime(m_lPort)) : 0;
}

int CPlayWnd::GetFileTotalFrames()
{
    return HasFilePosition() ? int(Kestra_GetFileTotalFrames(m_lPort)) : 0;
}

int CPlayWnd::GetPlayedTime()
{
    return HasFilePosition() ? int(Kestra_GetPlayedTime(m_lPort)) : 0;
}

int CPlayWnd::GetCurrentFrameNum()
{
    return HasFilePosition() ? int(Kestra_GetCurrentFrameNum(m_lPort)) : 0;
}

bool CPlayWnd::GetCurGlobalTime(KESTRA_SYSTEM_TIME *pGlobalTime)
{
    if (m_lPort < 0 || !pGlobalTime) {
        qDebug("CPlayWnd::GetCurGlobalTime (m_lPort < 0) || (pGlobalTime == NULL)");
        return false;
    }
    // The library fills a local first, so the caller's structure stays untouched when the call
    // fails.
    KESTRA_SYSTEM_TIME st{};
    if (Kestra_GetSystemTime(m_lPort, &st) == 0) {
        qDebug("Kestra_GetSystemTime dwErr=%u", Kestra_GetLastError(m_lPort));
        return false;
    }
    *pGlobalTime = st;
    return true;
}

// Group 0 joins, -1 leaves. m_bSyncGroup changes only after the library agrees, and while it is
// set BackPlay, FrameForward and FrameBackward refuse to work.
bool CPlayWnd::SetSyncGroup(bool bJoin)
{
    if (m_lPort == -1)
        return false;
    if (Kestra_SetSycGroup(m_lPort, bJoin ? 0 : -1) == 0) {
        if (bJoin)
            qDebug("CPlayWnd::SetSyncGroup() Kestra_SetSycGroup(m_lPort, 0) Fail GetLastError()=%u",
                   Kestra_GetLastError(m_lPort));
        else
            qDebug("CPlayWnd::SetSyncGroup() Kestra_SetSycGroup(m_lPort, -1) Fail GetLastError()=%u",
                   Kestra_GetLastError(m_lPort));
        return false;
    }
    m_bSyncGroup = bJoin;
    return true;
}

// ---- A-B repeat

bool CPlayWnd::SetRepeatAPoint(unsigned int nFrame)
{
    // A alone repeats nothing, as the timer needs both points. Frames at or past the end, streams
    // and synchronous play are refused, and the old point then stays.
    const int nState = m_nPlayState.load();
    if (m_lPort == -1 || (nState != PLAY_STATE_PLAYING && nState != PLAY_STATE_PAUSED) ||
        m_nSourceType == SOURCE_TYPE_STREAM || nFrame >= Kestra_GetFileTotalFrames(m_lPort) || IsSyncPlay())
        return false;
    m_nRepeatAFrame = nFrame;
    m_bRepeatASet = true;
    return true;
}

// Sets the end of the range and starts the repeat. Frame 0 is refused because no A could lie
// before it. In a stream GetFileTotalFrames gives 0, so the range test refuses every frame.
bool CPlayWnd::SetRepeatBPoint(unsigned int nFrame)
{
    const int nState = m_nPlayState.load();
    // The last frame is the frame count minus one: a B point at the count lies past the file.
    if (m_lPort == -1 || nFrame == 0 || nFrame >= unsigned(GetFileTotalFrames()) || IsSyncPlay() ||
        (nState != PLAY_STATE_PLAYING && nState != PLAY_STATE_PAUSED))
        return false;
    m_nRepeatBFrame = nFrame;
    m_bRepeatBSet = true;
    // The range needs A below B. A missing A, or one at or after B, becomes the start of the file:
    // A = 300 with B = 200 repeats frames 0 to 200.
    if (!m_bRepeatASet) {
        m_nRepeatAFrame = 0;
        m_bRepeatASet = true;
    } else if (m_nRepeatAFrame >= nFrame) {
        m_nRepeatAFrame = 0;
    }
    // The timer is made and connected once and then reused; a second connect would run the check
    // twice per tick. Later calls only restart it.
    if (!m_pRepeatABTimer) {
        m_pRepeatABTimer = SafeNew<QTimer>(this);
        if (!m_pRepeatABTimer)
            return false;
        connect(m_pRepeatABTimer, &QTimer::timeout, this, &CPlayWnd::On_RepeatABTimer);
    }
    m_pRepeatABTimer->start(kRepeatCheckMs);
    return true;
}

bool CPlayWnd::GetRepeatA(bool *pbSet, int *pnFrame)
{
    if (!pbSet || !pnFrame)
        return false;
    *pbSet = m_bRepeatASet;
    *pnFrame = int(m_nRepeatAFrame.load());
    return true;
}

bool CPlayWnd::GetRepeatB(bool *pbSet, int *pnFrame)
{
    if (!pbSet || !pnFrame)
        return false;
    *pbSet = m_bRepeatBSet;
    *pnFrame = int(m_nRepeatBFrame.load());
    return true;
}

bool CPlayWnd::CancelRepeatAB()
{
    m_bRepeatASet = false;
    m_bRepeatBSet = false;
    m_nRepeatAFrame = 0;
    m_nRepeatBFrame = 0;
    if (m_pRepeatABTimer)
        m_pRepeatABTimer->stop();
    return true;
}

// Jumps back when the position has left the range. With A = 100 and B = 200, forward play at frame
// 210 goes to 100, and so does a position before A, such as 50.
bool CPlayWnd::On_RepeatABTimer()
{
    if (!m_bRepeatASet || !m_bRepeatBSet || IsSyncPlay())
        return false;
    const unsigned int nA = m_nRepeatAFrame, nB = m_nRepeatBFrame;
    const unsigned int nCur = unsigned(GetCurrentFrameNum());
    // In reverse the ends change roles: A itself counts as outside and B as inside. Reaching frame
    // 100 jumps to 200, and landing on 200 does not cause another jump.
    if (m_bBackPlay) {
        if (!(nA < nCur && nCur <= nB))
            SetFramePos(int(nB));
    } else if (!(nA <= nCur && nCur < nB)) {
        SetFramePos(int(nA));
    }
    return true;
}
