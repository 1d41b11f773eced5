// Bytes of an XML file made safe for TinyXML 2.6 before it parses them.
//
// TinyXML's UTF-8 mode steps over a lead byte's whole sequence without looking, so a file in another
// encoding (or one that ends inside a character) can make it read past its buffer; such bytes are
// parsed byte by byte instead. It also recurses once per nesting level, so the number of elements is
// bounded: the bytes are cut where the element after the limit would start.
#pragma once

#include <QByteArray>

struct XmlBytes
{
    QByteArray baText;   // what TinyXML may parse: no NUL, no byte-order mark
    bool bUtf8 = true;   // parse as UTF-8 (else TIXML_ENCODING_LEGACY)
    bool bCut = false;   // the element limit was reached; the rest was dropped
};

XmlBytes PrepareXmlBytes(const QByteArray &baFile, int nMaxElements);
bool IsValidUtf8(const QByteArray &ba);
