// What the player dialogs' tests share: the modal widget on top, message boxes answered from the
// event loop that shows them, and the program's language files beside the test.
#pragma once

#include "ui/CLanguageParser.h"
#include "ui/CSkinButton.h"
#include "ui/CustomMessageBox.h"
#include "ui/TextLabel.h"

#include "tests/support/TestWait.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTimer>
#include <QtTest>

#include <cstdio>
#include <functional>

namespace dlgtest {

template <class T>
T *ActiveModal()
{
    return qobject_cast<T *>(QApplication::activeModalWidget());
}

inline CSkinButton *FrameButton(QWidget *pDlg, const char *szName)
{
    return pDlg->findChild<CSkinButton *>(QLatin1String(szName));
}

inline QString TitleText(QWidget *pDlg)
{
    QLabel *pTitle = pDlg->findChild<QLabel *>(QStringLiteral("m_pLabelTitle"));
    return pTitle ? pTitle->text() : QString();
}

// Answers the next message box with OK once it runs its modal loop and records its text; the
// text stays empty when no box came up.
class MessageCatcher : public QObject
{
public:
    explicit MessageCatcher(QWidget *pOver)
        : m_pOver(pOver)
    {
        Arm();
    }
    QString Text() const { return m_strText; }
    void Arm()
    {
        m_strText.clear();
        m_nTries = 0;
        m_giveUp.setRemainingTime(testwait::Ms(15000));
        QTimer::singleShot(0, this, [this] { Answer(); });
    }

private:
    void Answer()
    {
        CustomMessageBox *pBox = ActiveModal<CustomMessageBox>();
        if (!pBox) {
            // Not shown yet, or not at all: look again while the dialog is up (a box that
            // follows a trial on a worker comes up to seconds later on a loaded machine), for
            // 15 s grown by the time factor.
            if (m_pOver && m_pOver->isVisible() && !m_giveUp.hasExpired())
                QTimer::singleShot(++m_nTries < 50 ? 0 : 10, this, [this] { Answer(); });
            return;
        }
        if (TextLabel *pLabel = pBox->findChild<TextLabel *>())
            m_strText = pLabel->text();
        QTest::mouseClick(FrameButton(pBox, "m_pBtnOK"), Qt::LeftButton);
    }

    QWidget *m_pOver = nullptr;
    QString m_strText;
    int m_nTries = 0;
    QDeadlineTimer m_giveUp;
};

// Runs fn inside the dialog's modal loop, then returns exec's result; fn ends the dialog.
inline int ExecWith(QDialog *pDlg, const std::function<void()> &fn)
{
    QTimer::singleShot(0, pDlg, fn);
    return pDlg->exec();
}

inline QString LanguageDir()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("languages"));
}

// The program's language files where the lookup looks for them. Other tests of this folder may
// do the same at the same time, so a file is only ever replaced whole (rename), never removed.
inline bool InstallLanguageFiles()
{
    QDir().mkpath(LanguageDir());
    for (const char *szName : {"Language_en.xml", "Language_zh_chs.xml"}) {
        const QString strFrom = QStringLiteral(LUMIVUE_SOURCE_DIR "/languages/") + QLatin1String(szName);
        const QString strTo = QDir(LanguageDir()).filePath(QLatin1String(szName));
        QFile fileFrom(strFrom), fileTo(strTo);
        if (!fileFrom.open(QIODevice::ReadOnly))
            return false;
        const QByteArray baWanted = fileFrom.readAll();
        if (fileTo.open(QIODevice::ReadOnly) && fileTo.readAll() == baWanted)
            continue;
        const QString strTemp = strTo + QStringLiteral(".%1.tmp").arg(QCoreApplication::applicationPid());
        QFile fileTemp(strTemp);
        if (!fileTemp.open(QIODevice::WriteOnly | QIODevice::Truncate) || fileTemp.write(baWanted) != baWanted.size())
            return false;
        fileTemp.close();
        if (std::rename(QFile::encodeName(strTemp).constData(), QFile::encodeName(strTo).constData()) != 0)
            return false;
    }
    return true;
}

// English without a language file: the defaults at the call sites.
inline void UseDefaultTexts()
{
    CLanguageParser::DestroyInstance();
}

} // namespace dlgtest
