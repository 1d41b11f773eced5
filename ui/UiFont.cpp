/*
 * Gives Qt substitutes for the skin's font family, tried in list order when that family is not
 * installed.
 */
#include "ui/UiFont.h"

#include <QFont>
#include <QStringList>

void InstallUiFontSubstitutions()
{
    QFont::insertSubstitutions(QStringLiteral("微软雅黑"),
                               {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC"),
                                QStringLiteral("Noto Sans CJK"), QStringLiteral("Droid Sans Fallback"),
                                QStringLiteral("DejaVu Sans")});
}
