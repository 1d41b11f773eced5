// CPlayHelper: names in the order a person reads them, and a folder's files in that order.
#include "playback/CPlayHelper.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

// Names as a person reads them: cam2 before cam10, letter case aside. A recorder names its files
// by channel and time, and its folder is read in that order, not in the order the disk keeps.
// Done by hand: the collator's numeric mode does nothing in the C locale a service may run in.
int CompareNames(const QString &a, const QString &b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a.at(i).isDigit() && b.at(j).isDigit()) {
            qsizetype i2 = i, j2 = j;
            while (i2 < a.size() && a.at(i2).isDigit())
                ++i2;
            while (j2 < b.size() && b.at(j2).isDigit())
                ++j2;
            // Leading zeros aside, the longer run is the bigger number; equal lengths compare as text.
            QStringView va = QStringView(a).mid(i, i2 - i), vb = QStringView(b).mid(j, j2 - j);
            while (va.size() > 1 && va.front() == u'0')
                va = va.mid(1);
            while (vb.size() > 1 && vb.front() == u'0')
                vb = vb.mid(1);
            if (va.size() != vb.size())
                return va.size() < vb.size() ? -1 : 1;
            if (const int n = va.compare(vb); n != 0)
                return n;
            i = i2;
            j = j2;
            continue;
        }
        const QChar ca = a.at(i).toCaseFolded(), cb = b.at(j).toCaseFolded();
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    return a.compare(b);   // names that differ only in case or zeros keep one fixed order
}

} // namespace

void CPlayHelper::SortByName(QStringList &lst)
{
    std::stable_sort(lst.begin(), lst.end(), [](const QString &a, const QString &b) { return CompareNames(a, b) < 0; });
}

void CPlayHelper::ListFolderByName(const QString &strDir, QStringList &lstOut, int nMaxCount)
{
    const QDir dir(strDir);
    QStringList lstFiles = dir.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::Unsorted);
    SortByName(lstFiles);
    for (const QString &strName : std::as_const(lstFiles)) {
        if (lstOut.size() >= nMaxCount)
            return;
        lstOut << QFileInfo(dir.filePath(strName)).absoluteFilePath();
    }
    // Symbolic links to folders are left out, so the walk never loops.
    QStringList lstDirs = dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::Unsorted);
    SortByName(lstDirs);
    for (const QString &strName : std::as_const(lstDirs)) {
        if (lstOut.size() >= nMaxCount)
            return;
        ListFolderByName(dir.filePath(strName), lstOut, nMaxCount);
    }
}

