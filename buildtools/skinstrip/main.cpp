// skinstrip: draws every resource image of the program from our SVG drawings, as the manifest
// (resources/skin/strips.txt) lists them, into the build tree. Runs at build time on the host.
//
//   skinstrip --manifest strips.txt --out <dir>/Resources [--svg-dir <dir>] [--contact-sheet sheet.png]
//
// Each row of a strip is the drawing with "currentColor" and "backColor" replaced by that row's
// colours, scaled to the cell; the rows are stacked top to bottom. Any problem (a bad manifest
// line, a missing or broken drawing, a drawing whose shape does not fit its cell) fails the build
// with the manifest line it concerns.
#include "GifEncoder.h"
#include "SkinManifest.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QSaveFile>
#include <QSvgRenderer>

#include <cstdio>

namespace {

// QSvgRenderer reports what it cannot draw only as log messages; collect them so that a drawing
// the renderer half understands fails the build instead of rendering wrong.
QStringList g_lstSvgWarnings;
// Set in main by the same call that installs SvgMessageHandler; the handler tests it for null
// before passing a message on.
QtMessageHandler g_pfnPrevHandler = nullptr;

// Runs inside whichever Qt call logs the message. Drawing warnings are held back from the log and
// reach the user through the error text that RenderCell builds from them.
void SvgMessageHandler(QtMsgType eType, const QMessageLogContext &context, const QString &strMsg)
{
    // Compares just the first six characters, so subcategories of "qt.svg" are collected too.
    if (context.category && qstrncmp(context.category, "qt.svg", 6) == 0) {
        g_lstSvgWarnings.append(strMsg);
        return;
    }
    // A build step has no desktop session: the toolkit's note about it is noise in the build log.
    if (strMsg.contains(QLatin1String("XDG_RUNTIME_DIR")))
        return;
    if (g_pfnPrevHandler)
        g_pfnPrevHandler(eType, context, strMsg);
}

// What Render leaves for the contact sheet. It borrows the manifest entry, so the manifest's list
// must stay alive and unchanged for as long as the strip is used.
struct RenderedStrip
{
    const skin::StripEntry *pEntry = nullptr;
    // For an animation these are at first the drawn frames; Render then replaces them with the
    // frames read back from the written GIF.
    QList<QImage> lstRows;   // one image per row (or per frame of an animation)
};

QList<QImage> ReadFrames(const QString &strPath);

// Render drives the rest for one entry: Drawing fetches the SVG text, RenderCell paints one image
// per row or frame, and WritePng or WriteGif stores and checks the file. Each step that fails sets
// *pstrError and returns false, which ends that entry. The instance keeps no state between entries
// but the drawings already read.
class CSkinRenderer
{
public:
    CSkinRenderer(QString strManifestName, QString strSvgDir)
        : m_strManifestName(std::move(strManifestName)), m_strSvgDir(std::move(strSvgDir)) {}

    bool Render(const skin::StripEntry &entry, const QString &strOutDir, RenderedStrip *pOut, QString *pstrError);

private:
    bool Drawing(const skin::StripEntry &entry, QByteArray *pbySvg, QString *pstrError);
    bool RenderCell(const skin::StripEntry &entry, const QByteArray &bySvg, const skin::RowColours &row,
                    double dAngle, QImage *pCell, QString *pstrError);
    bool WritePng(const skin::StripEntry &entry, const QString &strPath, const QList<QImage> &lstRows, QString *pstrError);
    bool WriteGif(const skin::StripEntry &entry, const QString &strPath, const QList<QImage> &lstFrames, QString *pstrError);
    // The prefix of the error messages, for example "strips.txt:12: top_close.png".
    QString Where(const skin::StripEntry &entry) const
    {
        return QStringLiteral("%1:%2: %3").arg(m_strManifestName).arg(entry.nLine).arg(entry.strOutput);
    }

    QString m_strManifestName;
    QString m_strSvgDir;
    // Drawings by manifest name, as read from disk with the colour words still in them, so entries
    // with different colours can share one.
    QHash<QString, QByteArray> m_hashDrawings;
};

bool CSkinRenderer::Drawing(const skin::StripEntry &entry, QByteArray *pbySvg, QString *pstrError)
{
    const auto it = m_hashDrawings.constFind(entry.strSvg);
    if (it != m_hashDrawings.constEnd()) {
        *pbySvg = it.value();
        return true;
    }
    QFile file(QDir(m_strSvgDir).filePath(entry.strSvg));
    if (!file.open(QIODevice::ReadOnly)) {
        *pstrError = QStringLiteral("%1: drawing '%2' is missing (%3)").arg(Where(entry), file.fileName(), file.errorString());
        return false;
    }
    *pbySvg = file.readAll();
    // Reached after a successful open, so a missing drawing is tried again, and reported again
    // with its own line, for each entry that names it.
    m_hashDrawings.insert(entry.strSvg, *pbySvg);
    return true;
}

// Puts the row's colours into the SVG text, parses the result and paints it into one cell, turned
// by dAngle degrees about the cell's centre. *pCell is set only on success.
bool CSkinRenderer::RenderCell(const skin::StripEntry &entry, const QByteArray &bySvg, const skin::RowColours &row,
                               double dAngle, QImage *pCell, QString *pstrError)
{
    const QString strRow = skin::RowStateName(row.eState);
    // Replacing text in this copy leaves the caller's bytes as they are; the next row needs the
    // colour words again.
    QByteArray byText = bySvg;
    // A plain byte search: the word counts wherever it stands in the file. A drawing without it
    // needs no foreground, and one given for the row then has no effect.
    if (byText.contains("currentColor")) {
        // An explicit "none" is not empty and passes.
        if (row.strFg.isEmpty()) {
            *pstrError = QStringLiteral("%1: '%2' uses currentColor but row '%3' gives no colour").arg(Where(entry), entry.strSvg, strRow);
            return false;
        }
        byText.replace("currentColor", row.strFg.toLatin1());
    }
    // Unlike the foreground, a background may be left out: the parts that use it are then not
    // painted.
    byText.replace("backColor", row.strBg.isEmpty() ? QByteArray("none") : row.strBg.toLatin1());

    // The list is global, so a warning left from an earlier cell would fail this one.
    g_lstSvgWarnings.clear();
    QSvgRenderer renderer(byText);
    // The renderer can be valid and still have skipped something it logged, so both are tested.
    if (!renderer.isValid() || !g_lstSvgWarnings.isEmpty()) {
        *pstrError = QStringLiteral("%1: '%2' is not a drawing the renderer understands: %3")
                         .arg(Where(entry), entry.strSvg, g_lstSvgWarnings.join(QLatin1String("; ")));
        return false;
    }
    // The drawing is scaled to the cell as a whole: a different shape would stretch it.
    const QRectF rectView = renderer.viewBoxF();
    const double dViewAspect = rectView.width() / rectView.height();
    // The cast keeps the fraction: a 30 x 20 cell gives 1.5, where whole-number division would
    // give 1.
    const double dCellAspect = double(entry.sizeCell.width()) / entry.sizeCell.height();
    // An empty view box is caught first, so its meaningless ratio is not used. The shapes may
    // differ by 1 percent: a 100 x 50 view box (2.0) fits a 40 x 20 cell, but with 41 x 20 (2.05)
    // the deviation is about 0.024 and the entry fails.
    if (rectView.isEmpty() || qAbs(dViewAspect / dCellAspect - 1.0) > 0.01) {
        *pstrError = QStringLiteral("%1: '%2' has a %3 x %4 view box, which does not fit the %5 x %6 cell")
                         .arg(Where(entry), entry.strSvg)
                         .arg(rectView.width()).arg(rectView.height())
                         .arg(entry.sizeCell.width()).arg(entry.sizeCell.height());
        return false;
    }

    QImage imgCell(entry.sizeCell, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels; without this they would show through wherever the drawing
    // paints nothing.
    imgCell.fill(Qt::transparent);
    QPainter painter(&imgCell);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    if (dAngle != 0.0) {
        const QPointF ptCentre(entry.sizeCell.width() / 2.0, entry.sizeCell.height() / 2.0);
        // The painter applies these to a point in reverse order: the centre goes to the origin,
        // the drawing turns there, then it moves back. Whatever turns past the cell's edge is cut
        // off.
        painter.translate(ptCentre);
        painter.rotate(dAngle);
        painter.translate(-ptCentre);
    }
    renderer.render(&painter, QRectF(QPointF(0, 0), entry.sizeCell));
    painter.end();
    // Some problems are logged only while painting, after the check that followed parsing.
    if (!g_lstSvgWarnings.isEmpty()) {
        *pstrError = QStringLiteral("%1: drawing '%2' failed: %3").arg(Where(entry), entry.strSvg, g_lstSvgWarnings.join(QLatin1String("; ")));
        return false;
    }
    *pCell = imgCell;
    return true;
}

// Stacks the rows into one image and saves it. lstRows must hold entry.Rows() images of the cell's
// size, since the strip's height comes from the entry: three rows of 20 x 18 make 20 x 54, with
// the last row at y = 36.
bool CSkinRenderer::WritePng(const skin::StripEntry &entry, const QString &strPath, const QList<QImage> &lstRows, QString *pstrError)
{
    QImage imgStrip(entry.StripSize(), QImage::Format_ARGB32_Premultiplied);
    imgStrip.fill(Qt::transparent);
    QPainter painter(&imgStrip);
    for (int i = 0; i < lstRows.size(); ++i)
        painter.drawImage(0, i * entry.sizeCell.height(), lstRows[i]);
    painter.end();

    QSaveFile file(strPath);
    // The order matters: QSaveFile writes to a temporary file and puts it in place at commit, so a
    // failed save leaves an earlier image untouched.
    if (!file.open(QIODevice::WriteOnly) || !imgStrip.convertToFormat(QImage::Format_ARGB32).save(&file, "PNG") || !file.commit()) {
        *pstrError = QStringLiteral("%1: cannot write %2 (%3)").arg(Where(entry), strPath, file.errorString());
        return false;
    }
    // Read back what the program will load: the buttons cut it into rows of height / rows.
    const QSize sizeRead = QImageReader(strPath).size();
    // An unreadable file gives an invalid size, which fails here as well.
    if (sizeRead != entry.StripSize()) {
        *pstrError = QStringLiteral("%1: wrote %2 x %3, expected %4 x %5 (%6 rows of %7 x %8)")
                         .arg(Where(entry)).arg(sizeRead.width()).arg(sizeRead.height())
                         .arg(entry.StripSize().width()).arg(entry.StripSize().height())
                         .arg(entry.Rows()).arg(entry.sizeCell.width()).arg(entry.sizeCell.height());
        return false;
    }
    return true;
}

bool CSkinRenderer::WriteGif(const skin::StripEntry &entry, const QString &strPath, const QList<QImage> &lstFrames, QString *pstrError)
{
    const QByteArray byGif = skin::EncodeGif(lstFrames, entry.nDelayMs, QColor(entry.strMatte));
    QSaveFile file(strPath);
    // An empty result from the encoder counts as a failure and is tested before the file is
    // opened.
    if (byGif.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(byGif) != byGif.size() || !file.commit()) {
        *pstrError = QStringLiteral("%1: cannot write %2 (%3)").arg(Where(entry), strPath, file.errorString());
        return false;
    }
    QImageReader reader(strPath);
    if (reader.size() != entry.sizeCell || reader.imageCount() != entry.nFrames) {
        *pstrError = QStringLiteral("%1: the written animation reads back as %2 x %3 with %4 frames, expected %5 x %6 with %7")
                         .arg(Where(entry)).arg(reader.size().width()).arg(reader.size().height()).arg(reader.imageCount())
                         .arg(entry.sizeCell.width()).arg(entry.sizeCell.height()).arg(entry.nFrames);
        return false;
    }
    return true;
}

// The frames as the program will show them (after the GIF's palette and one-bit transparency).
QList<QImage> ReadFrames(const QString &strPath)
{
    QList<QImage> lstFrames;
    QImageReader reader(strPath);
    // read() moves on by one frame each time; a null image ends the loop.
    for (QImage img = reader.read(); !img.isNull(); img = reader.read())
        lstFrames.append(img);
    return lstFrames;
}

// Draws one entry and writes its file below strOutDir. *pOut is complete only when this returns
// true; it keeps a pointer to entry, so entry must not be a temporary.
bool CSkinRenderer::Render(const skin::StripEntry &entry, const QString &strOutDir, RenderedStrip *pOut, QString *pstrError)
{
    QByteArray bySvg;
    if (!Drawing(entry, &bySvg, pstrError))
        return false;
    pOut->pEntry = &entry;
    pOut->lstRows.clear();
    const int nCells = entry.IsAnimation() ? entry.nFrames : entry.Rows();
    for (int i = 0; i < nCells; ++i) {
        // An animation takes its colours from the first row alone and varies only the angle.
        const skin::RowColours &row = entry.IsAnimation() ? entry.lstRows.first() : entry.lstRows[i];
        // Twelve frames turn in steps of 30 degrees and end at 330, so the step back to frame 0 is
        // as large as the others and no position shows twice.
        const double dAngle = entry.IsAnimation() ? 360.0 * i / entry.nFrames : 0.0;
        QImage imgCell;
        if (!RenderCell(entry, bySvg, row, dAngle, &imgCell, pstrError))
            return false;
        pOut->lstRows.append(imgCell);
    }

    const QString strPath = QDir(strOutDir).filePath(entry.strOutput);
    // strOutput may name subfolders; a folder that already exists is no error.
    if (!QDir().mkpath(QFileInfo(strPath).absolutePath())) {
        *pstrError = QStringLiteral("%1: cannot make the folder of %2").arg(Where(entry), strPath);
        return false;
    }
    if (!entry.IsAnimation())
        return WritePng(entry, strPath, pOut->lstRows, pstrError);
    if (!WriteGif(entry, strPath, pOut->lstRows, pstrError))
        return false;
    pOut->lstRows = ReadFrames(strPath);
    return true;
}

// Every strip on its intended background, its rows side by side, small ones enlarged, with its
// name, cell size and row count: for judging the skin by eye.
bool WriteContactSheet(const QList<RenderedStrip> &lstStrips, const QString &strPath, QString *pstrError)
{
    constexpr int kSheetWidth = 1800;
    constexpr int kMargin = 12;
    constexpr int kPad = 6;
    constexpr int kGap = 4;
    constexpr int kLabel = 14;
    const QColor colSheet(4, 12, 16);
    const QColor colDefaultBackdrop(0, 28, 39);

    struct Tile { const RenderedStrip *pStrip; int nScale; QSize size; };
    QList<Tile> lstTiles;
    for (const RenderedStrip &strip : lstStrips) {
        const QSize sizeCell = strip.pEntry->sizeCell;
        const int nLargest = qMax(sizeCell.width(), sizeCell.height());
        // By the longer side: a 16 x 16 cell is drawn three times as large, 70 x 20 twice, 71 x 20
        // as it is.
        int nScale = nLargest <= 20 ? 3 : (nLargest <= 70 ? 2 : 1);
        // The last cell has no gap after it, hence the subtraction: four 20-pixel cells at scale 3
        // take 4 * 64 - 4 + 12 = 264.
        auto width = [&](int nS) { return int(strip.lstRows.size()) * (sizeCell.width() * nS + kGap) - kGap + 2 * kPad; };
        // Thirty 20-pixel frames need 1928 at scale 3, more than the 1776 between the margins, and
        // drop to scale 2 with 1328.
        while (nScale > 1 && width(nScale) > kSheetWidth - 2 * kMargin)
            --nScale;
        // At least 150 wide, to give the label room above a small strip.
        lstTiles.append({&strip, nScale, QSize(qMax(width(nScale), 150), kLabel + sizeCell.height() * nScale + 2 * kPad)});
    }

    // Flow the tiles in manifest order (which groups them by where the program uses them).
    QList<QPoint> lstPos;
    int x = kMargin, y = kMargin, nRowHeight = 0;
    for (const Tile &tile : lstTiles) {
        // The first test keeps a tile wider than the sheet from starting a new row when it already
        // stands at the left margin, which would leave an empty one.
        if (x > kMargin && x + tile.size.width() > kSheetWidth - kMargin) {
            x = kMargin;
            y += nRowHeight + kGap;
            nRowHeight = 0;
        }
        lstPos.append(QPoint(x, y));
        x += tile.size.width() + kGap;
        // The tallest tile so far sets how far down the next row starts.
        nRowHeight = qMax(nRowHeight, tile.size.height());
    }

    // The height is known only after the layout, so positions are worked out before anything is
    // painted.
    QImage imgSheet(kSheetWidth, y + nRowHeight + kMargin, QImage::Format_ARGB32_Premultiplied);
    imgSheet.fill(colSheet);
    QPainter painter(&imgSheet);
    QFont font = painter.font();
    font.setPixelSize(10);
    painter.setFont(font);
    for (int i = 0; i < lstTiles.size(); ++i) {
        const Tile &tile = lstTiles[i];
        const skin::StripEntry &entry = *tile.pStrip->pEntry;
        const QRect rectTile(lstPos[i], tile.size);
        painter.fillRect(rectTile, entry.strSheet.isEmpty() ? colDefaultBackdrop : QColor(entry.strSheet));
        const bool bLight = !entry.strSheet.isEmpty() && QColor(entry.strSheet).lightness() > 128;
        painter.setPen(bLight ? QColor(40, 40, 40) : QColor(170, 178, 182));
        painter.drawText(rectTile.adjusted(kPad, 1, -kPad, 0), Qt::AlignLeft | Qt::AlignTop,
                         QStringLiteral("%1  %2x%3 x%4").arg(entry.strOutput).arg(entry.sizeCell.width())
                             .arg(entry.sizeCell.height()).arg(entry.IsAnimation() ? entry.nFrames : entry.Rows()));
        int nX = rectTile.left() + kPad;
        for (const QImage &imgRow : tile.pStrip->lstRows) {
            const QRect rectCell(nX, rectTile.top() + kLabel + kPad, entry.sizeCell.width() * tile.nScale,
                                 entry.sizeCell.height() * tile.nScale);
            // The matte goes under the frame so that its blended edges are judged on the colour
            // they were made for.
            if (entry.IsAnimation())
                painter.fillRect(rectCell, QColor(entry.strMatte));
            // Scaled without smoothing, so an enlarged strip shows its real pixels as blocks.
            painter.drawImage(rectCell, imgRow);
            nX += rectCell.width() + kGap;
        }
    }
    painter.end();
    if (!imgSheet.save(strPath, "PNG")) {
        *pstrError = QStringLiteral("cannot write the contact sheet %1").arg(strPath);
        return false;
    }
    return true;
}

int Fail(const QString &strMessage)
{
    std::fprintf(stderr, "skinstrip: %s\n", qPrintable(strMessage));
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    // A host tool on a build machine: no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Installed before the application object, whose start-up may already log the note that the
    // handler drops.
    g_pfnPrevHandler = qInstallMessageHandler(SvgMessageHandler);
    QGuiApplication app(argc, argv);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Draws the skin images listed in the manifest."));
    parser.addHelpOption();
    const QCommandLineOption optManifest(QStringLiteral("manifest"), QStringLiteral("The manifest (strips.txt)."), QStringLiteral("file"));
    const QCommandLineOption optOut(QStringLiteral("out"), QStringLiteral("Folder that receives the images (.../Resources)."), QStringLiteral("dir"));
    const QCommandLineOption optSvgDir(QStringLiteral("svg-dir"), QStringLiteral("Folder of the drawings; default: svg/ beside the manifest."), QStringLiteral("dir"));
    const QCommandLineOption optSheet(QStringLiteral("contact-sheet"), QStringLiteral("Also draw every strip onto one picture."), QStringLiteral("png"));
    parser.addOptions({optManifest, optOut, optSvgDir, optSheet});
    // Ends the program itself for --help and for an unknown option.
    parser.process(app);
    if (!parser.isSet(optManifest) || !parser.isSet(optOut))
        return Fail(QStringLiteral("--manifest and --out are required (see --help)"));

    const QString strManifest = parser.value(optManifest);
    skin::Manifest manifest;
    QString strError;
    if (!skin::LoadManifest(strManifest, &manifest, &strError))
        return Fail(strError);

    const QString strSvgDir = parser.isSet(optSvgDir) ? parser.value(optSvgDir)
                                                      : QFileInfo(strManifest).absoluteDir().filePath(QStringLiteral("svg"));
    // One renderer serves the whole run, so a drawing shared by several entries is read once.
    CSkinRenderer renderer(QFileInfo(strManifest).fileName(), strSvgDir);
    QList<RenderedStrip> lstStrips;
    lstStrips.reserve(manifest.lstEntries.size());
    QStringList lstErrors;
    for (const skin::StripEntry &entry : manifest.lstEntries) {
        RenderedStrip strip;
        // A failed entry does not stop the loop: one run reports the problems of all entries.
        // Images of the good ones are written even when the run then fails.
        if (renderer.Render(entry, parser.value(optOut), &strip, &strError))
            lstStrips.append(strip);
        else
            lstErrors.append(strError);
    }
    // Fail puts the program's name before the first message, the separator before each of the
    // others.
    if (!lstErrors.isEmpty())
        return Fail(lstErrors.join(QLatin1String("\nskinstrip: ")));

    if (parser.isSet(optSheet) && !WriteContactSheet(lstStrips, parser.value(optSheet), &strError))
        return Fail(strError);
    return 0;
}
