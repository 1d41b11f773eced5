// The modal About box: the program's icon, name, version and build date, the playback library's
// version and the maker's line.
//
// Used by the main window:
//     AboutDlg dlg(this);
//     dlg.Init();
//     dlg.resize(350, 200);
//     dlg.exec();             // the result carries nothing
#pragma once

#include "ui/CustomDialog.h"

class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class TextLabel;

class AboutDlg : public CustomDialog
{
    Q_OBJECT
    friend class tst_AboutDlg;

public:
    explicit AboutDlg(QWidget *parent = nullptr);

    // Builds and fills the box; true.
    bool Init();
    bool InitStyle() override;
    bool InitDlgText();

    // The compiler's date form ("Jun 23 2014", a day below 10 written "Jun  3 2014") as eight
    // digits, year, month and day ("20140623"); empty for a text of neither three nor four parts.
    static QString FormatBuildDate(const QString &strDate);
    // "Vistrel.dll, V7.1.2.3" for the four bytes of the version, most significant first.
    static QString LibraryVersionText(unsigned int nVersion);

private:
    bool InitClientUI(QWidget *pParent);

    QHBoxLayout *m_pClientLayout = nullptr;
    QLabel *m_pLabelPlayerIcon = nullptr;
    QWidget *m_pInfoContainer = nullptr;
    QVBoxLayout *m_pInfoLayout = nullptr;
    TextLabel *m_pLabelPlayerVision = nullptr;
    TextLabel *m_pLabelVistrelVision = nullptr;
    TextLabel *m_pLabelCompanyVision = nullptr;
};
