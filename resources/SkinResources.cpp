/*
 * Lists the embedded skin images by walking the resource tree, stripping the root prefix and
 * sorting the result by name.
 */
#include "resources/SkinResources.h"

#include <QDirIterator>

namespace SkinResources {

QStringList ImageNames()
{
    const QString strRoot = QString::fromLatin1(kRoot);
    QStringList lstNames;
    QDirIterator it(strRoot, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        lstNames.append(it.next().mid(strRoot.size()));
    lstNames.sort();
    return lstNames;
}

} // namespace SkinResources
