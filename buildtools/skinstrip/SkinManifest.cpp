/*
 * Parses a line-based text manifest into a list of images to draw, each with an output name,
 * drawing, cell size, rows and options. LoadManifest reads the file and hands its text to
 * ParseManifest, which goes through it once from top to bottom, so a palette must stand above the
 * lines that use it. The small helpers each check one piece and, on failure, leave a reason that
 * ParseManifest puts behind file name and line number. The first error ends the parse. Palettes
 * and seen outputs live only for one call.
 */
#include "SkinManifest.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace skin {

namespace {

// The strip layouts a skin button can cut (normal, hover, pressed, disabled; hover or disabled
// may be left out). Any other stack of several rows would be cut wrongly by the program.
const QList<QList<RowState>> &ButtonLayouts()
{
    // The order inside each list counts, since CheckLayout compares whole lists.
    static const QList<QList<RowState>> s_lstLayouts = {
        {RowState::Normal, RowState::Hover, RowState::Pressed, RowState::Disabled},
        {RowState::Normal, RowState::Hover, RowState::Pressed},
        {RowState::Normal, RowState::Pressed, RowState::Disabled},
        {RowState::Normal, RowState::Pressed},
    };
    return s_lstLayouts;
}

// Names are case-sensitive, and *peState is left alone when the name is unknown.
bool StateFromName(const QString &strName, RowState *peState)
{
    static const QHash<QString, RowState> s_hashStates = {
        {QStringLiteral("normal"), RowState::Normal},     {QStringLiteral("hover"), RowState::Hover},
        {QStringLiteral("pressed"), RowState::Pressed},   {QStringLiteral("disabled"), RowState::Disabled},
        {QStringLiteral("image"), RowState::Image},
    };
    const auto it = s_hashStates.constFind(strName);
    if (it == s_hashStates.constEnd())
        return false;
    *peState = it.value();
    return true;
}

// Accepts six hex digits after '#' or the word none; the short form #fff is refused. Options that
// need a real colour rule out none themselves.
bool IsColour(const QString &strColour)
{
    static const QRegularExpression s_reColour(QStringLiteral("^(#[0-9a-fA-F]{6}|none)$"));
    return s_reColour.match(strColour).hasMatch();
}

// "state" or "state=fg" or "state=fg/bg"
bool ParseRow(const QString &strToken, RowColours *pRow, QString *pstrWhy)
{
    // Splits at the first '='. The state is stored before the colours are checked, so after a
    // failure *pRow may be half filled and must be dropped.
    const qsizetype nEq = strToken.indexOf(QLatin1Char('='));
    const QString strState = nEq < 0 ? strToken : strToken.left(nEq);
    if (!StateFromName(strState, &pRow->eState)) {
        *pstrWhy = QStringLiteral("unknown row state '%1' (normal, hover, pressed, disabled, image)").arg(strState);
        return false;
    }
    // A bare state is complete; the colour fields keep their defaults.
    if (nEq < 0)
        return true;
    // "hover=#ffffff/none" gives the two parts #ffffff and none. "hover=" gives one empty part,
    // which fails as a colour.
    const QStringList lstColours = strToken.mid(nEq + 1).split(QLatin1Char('/'));
    if (lstColours.size() > 2 || !IsColour(lstColours.first()) || (lstColours.size() == 2 && !IsColour(lstColours.last()))) {
        *pstrWhy = QStringLiteral("bad colours in '%1' (expected #rrggbb or none, optionally /#rrggbb)").arg(strToken);
        return false;
    }
    pRow->strFg = lstColours.first();
    if (lstColours.size() == 2)
        pRow->strBg = lstColours.last();
    return true;
}

// An empty token list succeeds with no rows; it is CheckLayout that turns this down, so callers
// run both. After a failure the list holds the rows before the bad one.
bool ParseRows(const QStringList &lstTokens, QList<RowColours> *plstRows, QString *pstrWhy)
{
    plstRows->clear();
    for (const QString &strToken : lstTokens) {
        RowColours row;
        if (!ParseRow(strToken, &row, pstrWhy))
            return false;
        plstRows->append(row);
    }
    return true;
}

bool CheckLayout(const QList<RowColours> &lstRows, QString *pstrWhy)
{
    if (lstRows.isEmpty()) {
        *pstrWhy = QStringLiteral("no rows");
        return false;
    }
    // A single row is not a stack to be cut, so any state will do, image included.
    if (lstRows.size() == 1)
        return true;
    QList<RowState> lstStates;
    for (const RowColours &row : lstRows)
        lstStates.append(row.eState);
    // An exact match in order and length: normal,pressed passes, pressed,normal does not.
    if (ButtonLayouts().contains(lstStates))
        return true;
    QStringList lstNames;
    for (RowState eState : lstStates)
        lstNames.append(RowStateName(eState));
    *pstrWhy = QStringLiteral("rows '%1' are no button layout (normal,hover,pressed,disabled; "
                              "normal,hover,pressed; normal,pressed,disabled; normal,pressed)")
                   .arg(lstNames.join(QLatin1Char(',')));
    return false;
}

// Suffixes are case-sensitive, so "a.PNG" is refused. A slash is barred only at the front, so
// "sub/a.png" passes, while ".." is refused anywhere, even in "a..b.png".
bool CheckOutputName(const QString &strName, QString *pstrWhy)
{
    if (!strName.endsWith(QLatin1String(".png")) && !strName.endsWith(QLatin1String(".gif"))) {
        *pstrWhy = QStringLiteral("output '%1' is neither .png nor .gif").arg(strName);
        return false;
    }
    // The build lists the outputs from this field: keep it a plain relative file name.
    if (strName.startsWith(QLatin1Char('/')) || strName.contains(QLatin1String(".."))
        || strName.contains(QLatin1Char(';')) || strName.contains(QLatin1Char('\\'))) {
        *pstrWhy = QStringLiteral("output '%1' must be a plain relative name").arg(strName);
        return false;
    }
    return true;
}

// Checks only the form of each option; ranges and valid combinations are judged in ParseManifest
// once all are read. A repeated key overwrites the earlier value.
bool ParseOptions(const QStringList &lstTokens, StripEntry *pEntry, QString *pstrWhy)
{
    for (const QString &strToken : lstTokens) {
        const qsizetype nEq = strToken.indexOf(QLatin1Char('='));
        // Without '=' the position is -1 and left(-1) returns the whole token. "frames" alone is
        // therefore a known key with an empty value and ends as a bad option, while "=5" has an
        // empty key and is unknown.
        const QString strKey = strToken.left(nEq);
        const QString strValue = nEq < 0 ? QString() : strToken.mid(nEq + 1);
        const bool bColour = IsColour(strValue) && strValue != QLatin1String("none");
        bool bOk = nEq > 0;
        if (strKey == QLatin1String("frames")) {
            // toInt overwrites bOk, so text that is no integer, or does not fit in one, is
            // rejected below.
            pEntry->nFrames = strValue.toInt(&bOk);
        } else if (strKey == QLatin1String("delay")) {
            pEntry->nDelayMs = strValue.toInt(&bOk);
        } else if (strKey == QLatin1String("matte")) {
            bOk = bColour;
            pEntry->strMatte = strValue;
        } else if (strKey == QLatin1String("sheet")) {
            bOk = bColour;
            pEntry->strSheet = strValue;
        } else {
            *pstrWhy = QStringLiteral("unknown option '%1' (frames, delay, matte, sheet)").arg(strToken);
            return false;
        }
        if (!bOk) {
            *pstrWhy = QStringLiteral("bad option '%1'").arg(strToken);
            return false;
        }
    }
    return true;
}

// Runs of spaces count as one separator. Only spaces split, which is enough because ParseManifest
// has already turned tabs into spaces.
QStringList Tokens(const QString &strField)
{
    return strField.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

// The reverse of StateFromName, used for messages; a new state needs an entry in both.
QString RowStateName(RowState eState)
{
    switch (eState) {
    case RowState::Normal: return QStringLiteral("normal");
    case RowState::Hover: return QStringLiteral("hover");
    case RowState::Pressed: return QStringLiteral("pressed");
    case RowState::Disabled: return QStringLiteral("disabled");
    case RowState::Image: break;
    }
    return QStringLiteral("image");
}

// True only if the whole text is valid and lists at least one image. The manifest's entries are
// cleared first, and after an error they hold the lines accepted up to then, so use them only on
// success.
bool ParseManifest(const QString &strText, const QString &strFileName, Manifest *pManifest, QString *pstrError)
{
    // Four digits at most keep each side at 9999 or less, so the later toInt calls cannot
    // overflow.
    static const QRegularExpression s_reSize(QStringLiteral("^([0-9]{1,4})x([0-9]{1,4})$"));
    static const QRegularExpression s_reName(QStringLiteral("^[A-Za-z0-9_]+$"));

    QHash<QString, QList<RowColours>> hashPalettes;
    QSet<QString> setOutputs;
    pManifest->lstEntries.clear();

    const QStringList lstLines = strText.split(QLatin1Char('\n'));
    for (int i = 0; i < lstLines.size(); ++i) {
        const int nLine = i + 1;
        QString strWhy;
        // Always returns false, so a caller can report and leave in one statement.
        auto fail = [&](const QString &strReason) {
            *pstrError = QStringLiteral("%1:%2: %3").arg(strFileName).arg(nLine).arg(strReason);
            return false;
        };
        QString strLine = lstLines[i];
        // Tested before comments are skipped, because the rule covers them too.
        if (strLine.contains(QLatin1Char(';')))
            return fail(QStringLiteral("the manifest holds no ';', not even in comments (the build reads it as a CMake list)"));
        strLine.replace(QLatin1Char('\t'), QLatin1Char(' '));
        // Also removes the carriage return that a file with Windows line ends leaves on each line.
        strLine = strLine.trimmed();
        if (strLine.isEmpty() || strLine.startsWith(QLatin1Char('#')))
            continue;

        // 8 is the length of "palette " with its space. In "palette blue normal=#112233
        // pressed=#445566" the first token is the name and the other two are rows. The bare word
        // palette does not match here and fails below on its field count.
        if (strLine.startsWith(QLatin1String("palette "))) {
            QStringList lstTokens = Tokens(strLine.mid(8));
            if (lstTokens.size() < 2)
                return fail(QStringLiteral("a palette needs a name and at least one row"));
            const QString strName = lstTokens.takeFirst();
            if (!s_reName.match(strName).hasMatch())
                return fail(QStringLiteral("bad palette name '%1'").arg(strName));
            if (hashPalettes.contains(strName))
                return fail(QStringLiteral("palette '%1' defined twice").arg(strName));
            QList<RowColours> lstRows;
            // ParseRows must succeed before the layout is looked at; whichever fails leaves its
            // reason in strWhy.
            if (!ParseRows(lstTokens, &lstRows, &strWhy) || !CheckLayout(lstRows, &strWhy))
                return fail(strWhy);
            hashPalettes.insert(strName, lstRows);
            continue;
        }

        // Empty fields are kept, so "a.png|a.svg|10x20|" has four fields and is refused later for
        // having no rows.
        const QStringList lstFields = strLine.split(QLatin1Char('|'));
        if (lstFields.size() < 4 || lstFields.size() > 5)
            return fail(QStringLiteral("expected 'output | svg | WxH | rows [| options]', got %1 field(s)").arg(lstFields.size()));

        StripEntry entry;
        entry.nLine = nLine;
        entry.strOutput = lstFields[0].trimmed();
        entry.strSvg = lstFields[1].trimmed();
        if (!CheckOutputName(entry.strOutput, &strWhy))
            return fail(strWhy);
        if (setOutputs.contains(entry.strOutput))
            return fail(QStringLiteral("output '%1' listed twice").arg(entry.strOutput));
        if (!entry.strSvg.endsWith(QLatin1String(".svg")) || entry.strSvg.contains(QLatin1Char('/')))
            return fail(QStringLiteral("drawing '%1' must be a .svg file name in the SVG folder").arg(entry.strSvg));

        const auto match = s_reSize.match(lstFields[2].trimmed());
        if (!match.hasMatch())
            return fail(QStringLiteral("bad cell size '%1' (expected WxH)").arg(lstFields[2].trimmed()));
        entry.sizeCell = QSize(match.captured(1).toInt(), match.captured(2).toInt());
        // Catches a zero on either side, such as 0x20, which the pattern lets through.
        if (entry.sizeCell.isEmpty())
            return fail(QStringLiteral("cell size must not be empty"));

        const QStringList lstRowTokens = Tokens(lstFields[3]);
        RowState eState;
        // A lone token is tried as a palette name first, so a palette called normal would win over
        // the state. A lone word that is neither palette nor state gets its own message, since a
        // mistyped palette name is the likely cause. Everything else is read as rows written in
        // place.
        if (lstRowTokens.size() == 1 && hashPalettes.contains(lstRowTokens.first())) {
            entry.lstRows = hashPalettes.value(lstRowTokens.first());
        } else if (lstRowTokens.size() == 1 && !lstRowTokens.first().contains(QLatin1Char('='))
                   && !StateFromName(lstRowTokens.first(), &eState)) {
            return fail(QStringLiteral("unknown palette '%1' (palettes are defined before use)").arg(lstRowTokens.first()));
        } else if (!ParseRows(lstRowTokens, &entry.lstRows, &strWhy)) {
            return fail(strWhy);
        }
        // Palette rows passed this check when they were defined; rows written in place get it
        // here.
        if (!CheckLayout(entry.lstRows, &strWhy))
            return fail(strWhy);

        if (lstFields.size() == 5 && !ParseOptions(Tokens(lstFields[4]), &entry, &strWhy))
            return fail(strWhy);
        // Zero and an empty matte mean "not given": an animation lacking an option fails the
        // ranges, and a still image carrying one is refused. sheet is not tested, so both kinds
        // may have it.
        if (entry.IsAnimation()) {
            if (entry.Rows() != 1 || entry.nFrames < 2 || entry.nFrames > 100 || entry.nDelayMs < 10 || entry.strMatte.isEmpty())
                return fail(QStringLiteral("an animation needs one row and the options frames=2..100, delay>=10 and matte=#rrggbb"));
        } else if (entry.nFrames != 0 || entry.nDelayMs != 0 || !entry.strMatte.isEmpty()) {
            return fail(QStringLiteral("frames, delay and matte are for .gif outputs only"));
        }
        setOutputs.insert(entry.strOutput);
        pManifest->lstEntries.append(entry);
    }
    // A text with only comments and palettes ends here; the message has no line number as no
    // single line is at fault.
    if (pManifest->lstEntries.isEmpty()) {
        *pstrError = QStringLiteral("%1: no images listed").arg(strFileName);
        return false;
    }
    return true;
}

// An unreadable file is reported with its full path, parse errors with the bare file name. The
// text is taken as UTF-8.
bool LoadManifest(const QString &strPath, Manifest *pManifest, QString *pstrError)
{
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly)) {
        *pstrError = QStringLiteral("%1: cannot read the manifest: %2").arg(strPath, file.errorString());
        return false;
    }
    return ParseManifest(QString::fromUtf8(file.readAll()), QFileInfo(strPath).fileName(), pManifest, pstrError);
}

} // namespace skin
