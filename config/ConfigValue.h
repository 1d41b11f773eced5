// Conversions between the configuration file's element texts and values: what TinyXML hands
// back, and what it is given, so that every value the program writes reads back exactly.
#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

#include "common/XmlBytes.h"

class TiXmlElement;
class TiXmlNode;
class TiXmlText;

namespace config_value {

// Nodes that a parse broken off was still inside when it stopped: a node on this chain may be
// cut short (a value "12" of which only "1" arrived), every node before it is complete.
using OpenChain = QSet<const TiXmlNode *>;

// The text of an element: its first text child, unless that child is on the open chain. Plain
// text loses the line breaks (and the blanks around them) that a hand-written file puts around a
// value; a CDATA section is taken exactly. False when the element has no usable text.
bool ElementText(const TiXmlElement *pElem, const OpenChain *pOpen, QByteArray *pbaOut);

enum class IntRead
{
    Ok,         // a number, maybe followed by other text (12abc reads as 12)
    NoDigits,   // empty, or no digits after the optional sign
    Overflow,   // more than an int holds
};
// Decimal: leading blanks skipped, an optional sign, the digits up to the first other character.
// *pbTrailing tells that something other than blanks followed the digits.
IntRead ParseInt(const QByteArray &ba, int *pnOut, bool *pbTrailing);

// The bytes of a text value as a string: UTF-8 when they are valid UTF-8, else GB18030, the
// byte-string codec of files that earlier writers left.
QString DecodeText(const QByteArray &ba);

// A text node holding the value as UTF-8: a CDATA section when plain text would not come back
// exactly (blanks only, or a line break at either end), plain text otherwise. NUL characters,
// which no path or key holds, are left out.
TiXmlText *MakeTextNode(const QString &strValue);

} // namespace config_value
