#include "common/XmlBytes.h"

#include <QStringDecoder>

bool IsValidUtf8(const QByteArray &ba)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString str = utf8.decode(ba);
    Q_UNUSED(str);
    return !utf8.hasError();
}

namespace {

// Where the element after the allowed number would start, or -1. TinyXML starts an element only
// at '<' followed by a letter, '_' or a byte of 0x7F and above, so counting those bounds its
// nesting whatever the file holds.
qsizetype ElementLimitCut(const QByteArray &ba, int nMax)
{
    int nCount = 0;
    for (qsizetype i = 0; i + 1 < ba.size(); ++i) {
        if (ba.at(i) != '<')
            continue;
        const auto c = static_cast<unsigned char>(ba.at(i + 1));
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x7F) {
            if (++nCount > nMax)
                return i;
        }
    }
    return -1;
}

} // namespace

XmlBytes PrepareXmlBytes(const QByteArray &baFile, int nMaxElements)
{
    XmlBytes out;
    // TinyXML reads a C string: what follows a NUL is not seen, and the checks below must see
    // exactly what it sees.
    out.baText = baFile;
    const qsizetype nNul = out.baText.indexOf('\0');
    if (nNul >= 0)
        out.baText.truncate(nNul);
    if (out.baText.startsWith("\xEF\xBB\xBF"))
        out.baText.remove(0, 3);
    out.bUtf8 = IsValidUtf8(out.baText);
    const qsizetype nCut = ElementLimitCut(out.baText, nMaxElements);
    if (nCut >= 0) {
        out.baText.truncate(nCut);
        out.bCut = true;
    }
    return out;
}
