/*
 * Converts between TinyXML texts and the settings' numbers and strings. On reading, ElementText
 * yields raw bytes that ParseInt or DecodeText can interpret; on writing, MakeTextNode chooses
 * CDATA for edges that StripLayout would otherwise remove. Both directions share the same blank
 * and line-break tests, so a change to the stripping rule needs the matching change in
 * MakeTextNode.
 */
#include "config/ConfigValue.h"

#include <QStringDecoder>

#include <climits>
#include <tinyxml.h>

namespace config_value {

namespace {

// TinyXML's own notion of a blank.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool IsLineBreak(char c)
{
    return c == '\n' || c == '\r';
}

// Drops the run of blanks at each end when that run holds a line break: indentation of a value
// written on lines of its own, never part of a path (a value that needs such blanks is written
// as CDATA).
QByteArray StripLayout(const QByteArray &ba)
{
    qsizetype nBegin = 0, nEnd = ba.size();
    bool bBreak = false;
    while (nBegin < nEnd && IsBlank(ba.at(nBegin)))
        bBreak |= IsLineBreak(ba.at(nBegin++));
    // Blanks without a line break belong to the value: " a" keeps its space, while a line break
    // and two spaces before "a" are dropped.
    if (!bBreak)
        nBegin = 0;
    qsizetype nTail = nEnd;
    bBreak = false;
    // Stopping at nBegin keeps the length from going negative when the whole value is blank.
    while (nTail > nBegin && IsBlank(ba.at(nTail - 1)))
        bBreak |= IsLineBreak(ba.at(--nTail));
    if (bBreak)
        nEnd = nTail;
    return ba.mid(nBegin, nEnd - nBegin);
}

} // namespace

bool ElementText(const TiXmlElement *pElem, const OpenChain *pOpen, QByteArray *pbaOut)
{
    pbaOut->clear();
    if (!pElem)
        return false;
    for (const TiXmlNode *pNode = pElem->FirstChild(); pNode; pNode = pNode->NextSibling()) {
        const TiXmlText *pText = pNode->ToText();
        if (!pText)
            continue;
        // The output is still empty here, so half a value never reaches the caller.
        if (pOpen && pOpen->contains(pNode))
            return false;
        const QByteArray ba(pText->Value());
        *pbaOut = pText->CDATA() ? ba : StripLayout(ba);
        return true;
    }
    return false;
}

IntRead ParseInt(const QByteArray &ba, int *pnOut, bool *pbTrailing)
{
    qsizetype i = 0;
    while (i < ba.size() && IsBlank(ba.at(i)))
        ++i;
    bool bNegative = false;
    if (i < ba.size() && (ba.at(i) == '+' || ba.at(i) == '-'))
        bNegative = ba.at(i++) == '-';
    const qsizetype nDigits = i;
    long long nValue = 0;
    bool bOverflow = false;
    while (i < ba.size() && ba.at(i) >= '0' && ba.at(i) <= '9') {
        if (!bOverflow) {
            nValue = nValue * 10 + (ba.at(i) - '0');
            // One more than INT_MAX is let through because a minus sign may turn it into INT_MIN.
            // Beyond that the flag stops the arithmetic, so a long run of digits cannot overflow
            // nValue.
            bOverflow = nValue > (long long)INT_MAX + 1;
        }
        ++i;
    }
    if (i == nDigits)
        return IntRead::NoDigits;
    if (bNegative)
        nValue = -nValue;
    // 2147483648 passes the loop but is refused here, while -2147483648 is accepted. The outputs
    // are written only on success.
    if (bOverflow || nValue > INT_MAX || nValue < INT_MIN)
        return IntRead::Overflow;
    while (i < ba.size() && IsBlank(ba.at(i)))
        ++i;
    *pbTrailing = i < ba.size();
    *pnOut = int(nValue);
    return IntRead::Ok;
}

QString DecodeText(const QByteArray &ba)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString str = utf8.decode(ba);
    if (!utf8.hasError())
        return str;
    QStringDecoder gb18030("GB18030", QStringDecoder::Flag::Stateless);
    // A Qt build may lack this codec; the UTF-8 result with its replacement characters then
    // stands.
    return gb18030.isValid() ? gb18030.decode(ba) : str;
}

TiXmlText *MakeTextNode(const QString &strValue)
{
    QString strClean = strValue;
    strClean.remove(QChar(0));
    const QByteArray ba = strClean.toUtf8();
    bool bBlank = !ba.isEmpty();
    for (char c : ba)
        bBlank &= IsBlank(c);
    qsizetype nLead = 0, nTrail = ba.size();
    bool bEdgeBreak = false;
    while (nLead < ba.size() && IsBlank(ba.at(nLead)))
        bEdgeBreak |= IsLineBreak(ba.at(nLead++));
    while (nTrail > nLead && IsBlank(ba.at(nTrail - 1)))
        bEdgeBreak |= IsLineBreak(ba.at(--nTrail));

    auto *pText = new TiXmlText(std::string(ba.constData(), size_t(ba.size())));
    // "]]>" would end a CDATA section early, so a value holding it goes out as plain text.
    if ((bBlank || bEdgeBreak) && !ba.contains("]]>"))
        pText->SetCDATA(true);
    return pText;
}

} // namespace config_value
