// The merge dialog as its tests drive it: built and shown like the main window does (without the
// modal loop, so the test keeps control), its rows read back as the user sees them.
#pragma once

#include "ClipMergeTestUtil.h"

#include "tools/CFileMergeDlg.h"
#include "ui/CSkinButton.h"

#include <QTableWidget>
#include <QtTest>

namespace cliptest {

struct MergeDlg
{
    CFakeMainWnd main;
    CFileMergeDlg *pDlg = nullptr;

    explicit MergeDlg(bool bWithMain = true)
    {
        pDlg = new CFileMergeDlg(nullptr);
        if (!pDlg->Init())
            qFatal("the merge dialog did not build");
        if (bWithMain)
            pDlg->m_pMainDlg = &main;
        pDlg->show();
        (void)QTest::qWaitForWindowExposed(pDlg, testwait::Ms(5000));
    }
    ~MergeDlg() { delete pDlg; }

    template <class T>
    T *Child(const char *szName) const
    {
        return pDlg->findChild<T *>(QLatin1String(szName));
    }
    QTableWidget *Table() const { return Child<QTableWidget>("m_pTableWidget"); }
    QLineEdit *SavePath() const { return Child<QLineEdit>("m_pEditSavePath"); }
    // The styled labels all carry the name their style sheet selects: the status line is the red one.
    QLabel *Status() const
    {
        for (QLabel *pLabel : pDlg->findChildren<QLabel *>(QStringLiteral("TextLabel")))
            if (pLabel->styleSheet().contains(QStringLiteral("color: rgb(255,0,0)")))
                return pLabel;
        return nullptr;
    }
    QStringList LabelTexts() const
    {
        QStringList lst;
        for (QLabel *pLabel : pDlg->findChildren<QLabel *>(QStringLiteral("TextLabel")))
            lst << pLabel->text();
        return lst;
    }
    QAbstractButton *Button(const char *szName) const { return Child<QAbstractButton>(szName); }
    void Click(const char *szName) const { QTest::mouseClick(Button(szName), Qt::LeftButton); }

    // The rows of added files come once a worker has measured them (opened each, read its length).
    bool Measured() const
    {
        return testwait::For([this] { return !pDlg->IsMeasuring(); }, 15000);
    }
    int Rows() const { return Table()->rowCount(); }
    FILEMERGE_INFO Info(int nRow) const
    {
        return Table()->item(nRow, 1)->data(Qt::UserRole).value<FILEMERGE_INFO>();
    }
    // Column 1 of every row, top to bottom.
    QStringList Names() const
    {
        QStringList lst;
        for (int i = 0; i < Rows(); ++i)
            lst << Table()->item(i, 1)->text();
        return lst;
    }
    // The state each row's icon tells ("Enable", "Disable", "Waiting", "Completed"), top to bottom.
    QStringList Icons() const
    {
        QStringList lst;
        for (int i = 0; i < Rows(); ++i) {
            const FILEMERGE_INFO info = Info(i);
            lst << (info.pStatusLabel ? info.pStatusLabel->toolTip() : QStringLiteral("(none)"));
        }
        return lst;
    }
    void SelectRows(const QList<int> &lstRows) const
    {
        Table()->clearSelection();
        for (int nRow : lstRows)
            Table()->selectionModel()->select(Table()->model()->index(nRow, 1),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        if (!lstRows.isEmpty())
            Table()->setCurrentCell(lstRows.first(), 1, QItemSelectionModel::NoUpdate);
    }
};

} // namespace cliptest
