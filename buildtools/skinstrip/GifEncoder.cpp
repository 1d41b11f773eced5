/*
 * Turns a list of equally sized pictures into the bytes of one animated GIF. EncodeGif first
 * flattens each frame to pixels that are either transparent or opaque, then coarsens the colours
 * step by step until one shared table holds them, and only then writes the header, the table and
 * the frames. Each frame's pixels become table indices, LzwEncode packs these through a bit
 * writer, and the result is cut into length-prefixed blocks. The order matters: the index lookup
 * works only on pixels already reduced exactly as the table was.
 */
#include "GifEncoder.h"

#include <QHash>

namespace skin {

namespace {

constexpr int kMaxCode = 4095;       // GIF codes are at most 12 bits
// The palette starts with a placeholder in this slot, so no visible colour can receive index 0.
constexpr int kTransparentIndex = 0;
// Pixels at least this opaque are kept, blended with the matte: faint parts (a fading trail, the
// soft edge of a shape) stay visible on the matte instead of vanishing at GIF's one-bit alpha.
constexpr int kMinOpaqueAlpha = 12;

// Gathers codes of varying width and appends whole bytes to the caller's array, which must outlive
// the writer. Up to 7 bits stay pending until Flush is called.
class CBitWriter
{
public:
    explicit CBitWriter(QByteArray *pOut) : m_pOut(pOut) {}

    // GIF packs codes least significant bit first.
    void Write(int nCode, int nBits)
    {
        // Fewer than 8 bits are pending here, so a 12-bit code needs at most 19 of the 32 bits.
        // Codes 4, 1, 5 at 3 bits each make 4 + (1 << 3) + (5 << 6) = 0x14C, written as 4C and,
        // after Flush, 01.
        m_nAccu |= static_cast<quint32>(nCode) << m_nAccuBits;
        m_nAccuBits += nBits;
        while (m_nAccuBits >= 8) {
            m_pOut->append(static_cast<char>(m_nAccu & 0xFF));
            m_nAccu >>= 8;
            m_nAccuBits -= 8;
        }
    }
    // The unused high bits of the last byte are zero; on a byte boundary nothing is added.
    void Flush()
    {
        if (m_nAccuBits > 0)
            m_pOut->append(static_cast<char>(m_nAccu & 0xFF));
        m_nAccu = 0;
        m_nAccuBits = 0;
    }

private:
    QByteArray *m_pOut;
    quint32 m_nAccu = 0;
    int m_nAccuBits = 0;
};

// Low byte first: 1280 (0x0500) becomes 00 05. Higher bits are dropped, so values must fit in 16
// bits.
void AppendLe16(QByteArray *pOut, int nValue)
{
    pOut->append(static_cast<char>(nValue & 0xFF));
    pOut->append(static_cast<char>((nValue >> 8) & 0xFF));
}

// The pixel as it will be shown: fully transparent, or opaque after blending with the matte.
QRgb Flatten(QRgb rgbPremultiplied, QColor colMatte)
{
    const int nAlpha = qAlpha(rgbPremultiplied);
    if (nAlpha < kMinOpaqueAlpha)
        return 0;
    // The colour is already multiplied by its alpha, so only the matte's share is added, rounded
    // by the 127. With alpha 128, red 64 and matte red 200: 64 + (200 * 127 + 127) / 255 = 164.
    const int nInv = 255 - nAlpha;
    const int r = qRed(rgbPremultiplied) + (colMatte.red() * nInv + 127) / 255;
    const int g = qGreen(rgbPremultiplied) + (colMatte.green() * nInv + 127) / 255;
    const int b = qBlue(rgbPremultiplied) + (colMatte.blue() * nInv + 127) / 255;
    // qRgb sets alpha to 255, so later code can tell visible from transparent by testing alpha
    // against 0.
    return qRgb(qMin(r, 255), qMin(g, 255), qMin(b, 255));
}

// Replaces the low bits by the middle of their range, so colours do not all get darker. Dropping 3
// bits turns 203 (0xCB) into 0xC8 | 4 = 204. Dropping all 8 gives 128 for every channel.
QRgb Reduce(QRgb rgb, int nDropBits)
{
    if (nDropBits == 0)
        return rgb;
    const int nMask = 0xFF & ~((1 << nDropBits) - 1);
    const int nHalf = (1 << nDropBits) >> 1;
    return qRgb((qRed(rgb) & nMask) | nHalf, (qGreen(rgb) & nMask) | nHalf, (qBlue(rgb) & nMask) | nHalf);
}

// Each block is a length byte and up to 255 data bytes, and a zero length ends the chain: 600
// bytes go out as 255, 255 and 90. Empty data yields just the terminator.
void AppendSubBlocks(QByteArray *pOut, const QByteArray &byData)
{
    for (qsizetype nPos = 0; nPos < byData.size(); nPos += 255) {
        const qsizetype nLen = qMin<qsizetype>(255, byData.size() - nPos);
        pOut->append(static_cast<char>(nLen));
        pOut->append(byData.constData() + nPos, nLen);
    }
    pOut->append('\0');
}

} // namespace

QByteArray LzwEncode(const QByteArray &byIndices, int nMinCodeSize)
{
    // The two codes after the plain indices are reserved: with a minimum size of 2, clear is 4,
    // end is 5, and the first assigned code is 6, starting at 3 bits.
    const int nClear = 1 << nMinCodeSize;
    const int nEnd = nClear + 1;
    QByteArray byOut;
    CBitWriter writer(&byOut);
    QHash<quint32, int> hashDict;   // (prefix code << 8 | next index) -> code
    int nCodeSize = nMinCodeSize + 1;
    int nLastCode = nEnd;           // highest code assigned so far

    writer.Write(nClear, nCodeSize);
    if (byIndices.isEmpty()) {
        writer.Write(nEnd, nCodeSize);
        writer.Flush();
        return byOut;
    }
    // The cast keeps indices from 128 upwards positive where char is signed.
    int nPrefix = static_cast<quint8>(byIndices[0]);
    for (qsizetype i = 1; i < byIndices.size(); ++i) {
        const int nNext = static_cast<quint8>(byIndices[i]);
        const quint32 nKey = (static_cast<quint32>(nPrefix) << 8) | static_cast<quint32>(nNext);
        const auto it = hashDict.constFind(nKey);
        if (it != hashDict.constEnd()) {
            nPrefix = it.value();
            continue;
        }
        // The longest known run ends here: its code goes out and the run plus the next index gets
        // a new code. For indices 1, 1, 1, 1 with minimum size 2, code 1 is written and (1,1)
        // becomes 6; the next two match as 6, which is written when the fourth breaks the run.
        writer.Write(nPrefix, nCodeSize);
        hashDict.insert(nKey, ++nLastCode);
        // The decoder assigns this code one step later and widens when its next code needs one
        // more bit, so the code that follows is already written with the wider size.
        if (nLastCode >= (1 << nCodeSize) && nCodeSize < 12)
            ++nCodeSize;
        // The 12-bit code space is full. The clear code still goes out at the current width; only
        // then do both sides start again. The pending index carries over and is written at the
        // starting width.
        if (nLastCode == kMaxCode) {
            writer.Write(nClear, nCodeSize);
            hashDict.clear();
            nCodeSize = nMinCodeSize + 1;
            nLastCode = nEnd;
        }
        nPrefix = nNext;
    }
    writer.Write(nPrefix, nCodeSize);
    writer.Write(nEnd, nCodeSize);
    writer.Flush();
    return byOut;
}

QByteArray EncodeGif(const QList<QImage> &lstFrames, int nDelayMs, QColor colMatte)
{
    if (lstFrames.isEmpty() || lstFrames.first().isNull())
        return {};
    const QSize size = lstFrames.first().size();
    if (size.width() > 0xFFFF || size.height() > 0xFFFF)
        return {};

    // Works on copies: scanLine detaches the image data, so the caller's frames stay as they were.
    QList<QImage> lstFlat;
    for (const QImage &img : lstFrames) {
        if (img.size() != size)
            return {};
        QImage imgFlat = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < imgFlat.height(); ++y) {
            auto *pLine = reinterpret_cast<QRgb *>(imgFlat.scanLine(y));
            for (int x = 0; x < imgFlat.width(); ++x)
                pLine[x] = Flatten(pLine[x], colMatte);
        }
        lstFlat.append(imgFlat);
    }

    // One global table: index 0 is transparent; drop low bits until the colours fit in 255.
    QHash<QRgb, int> hashIndex;
    QList<QRgb> lstPalette;
    // This always ends with a fit: at 8 dropped bits every visible pixel is the same grey.
    for (int nDrop = 0; nDrop <= 8; ++nDrop) {
        hashIndex.clear();
        lstPalette = {0};
        bool bFits = true;
        for (const QImage &img : lstFlat) {
            for (int y = 0; y < img.height() && bFits; ++y) {
                const auto *pLine = reinterpret_cast<const QRgb *>(img.constScanLine(y));
                for (int x = 0; x < img.width(); ++x) {
                    if (qAlpha(pLine[x]) == 0)
                        continue;
                    const QRgb rgb = Reduce(pLine[x], nDrop);
                    if (hashIndex.contains(rgb))
                        continue;
                    // 256 entries are the placeholder and 255 colours, so one more colour means a
                    // coarser attempt from scratch.
                    if (lstPalette.size() == 256) {
                        bFits = false;
                        break;
                    }
                    hashIndex.insert(rgb, static_cast<int>(lstPalette.size()));
                    lstPalette.append(rgb);
                }
            }
            if (!bFits)
                break;
        }
        // The frames get the same reduction as the table. Without it the lookup further down would
        // miss and return 0, the transparent index.
        if (bFits) {
            for (QImage &img : lstFlat) {
                for (int y = 0; y < img.height(); ++y) {
                    auto *pLine = reinterpret_cast<QRgb *>(img.scanLine(y));
                    for (int x = 0; x < img.width(); ++x)
                        if (qAlpha(pLine[x]) != 0)
                            pLine[x] = Reduce(pLine[x], nDrop);
                }
            }
            break;
        }
    }

    // The table length must be a power of two: 20 entries need 5 bits and thus 32 slots, the rest
    // padded with black.
    int nTableBits = 2;     // LZW needs a minimum code size of 2
    while ((1 << nTableBits) < lstPalette.size())
        ++nTableBits;
    const int nTableSize = 1 << nTableBits;

    QByteArray byGif("GIF89a");
    AppendLe16(&byGif, size.width());
    AppendLe16(&byGif, size.height());
    byGif.append(static_cast<char>(0x80 | ((8 - 1) << 4) | (nTableBits - 1)));  // global table, 8-bit colour
    byGif.append('\0');     // background index
    byGif.append('\0');     // square pixels
    for (int i = 0; i < nTableSize; ++i) {
        const QRgb rgb = i < lstPalette.size() ? lstPalette[i] : 0;
        byGif.append(static_cast<char>(qRed(rgb)));
        byGif.append(static_cast<char>(qGreen(rgb)));
        byGif.append(static_cast<char>(qBlue(rgb)));
    }
    // Loop forever.
    byGif.append("\x21\xFF\x0B" "NETSCAPE2.0" "\x03\x01", 16);
    AppendLe16(&byGif, 0);
    byGif.append('\0');

    // Rounded to the nearest hundredth: 44 ms gives 4, 45 ms gives 5. Very short delays become 1,
    // never 0.
    const int nDelayCs = qMax(1, (nDelayMs + 5) / 10);
    for (const QImage &img : lstFlat) {
        byGif.append("\x21\xF9\x04", 3);
        byGif.append(static_cast<char>((2 << 2) | 0x01));   // restore to background; transparency on
        AppendLe16(&byGif, nDelayCs);
        byGif.append(static_cast<char>(kTransparentIndex));
        byGif.append('\0');

        byGif.append('\x2C');
        AppendLe16(&byGif, 0);
        AppendLe16(&byGif, 0);
        AppendLe16(&byGif, size.width());
        AppendLe16(&byGif, size.height());
        byGif.append('\0');     // no local table, not interlaced

        QByteArray byIndices;
        byIndices.reserve(static_cast<qsizetype>(size.width()) * size.height());
        for (int y = 0; y < img.height(); ++y) {
            const auto *pLine = reinterpret_cast<const QRgb *>(img.constScanLine(y));
            for (int x = 0; x < img.width(); ++x)
                byIndices.append(static_cast<char>(qAlpha(pLine[x]) == 0 ? kTransparentIndex : hashIndex.value(pLine[x])));
        }
        // The decoder needs the minimum code size ahead of the data, and it must be the value
        // given to LzwEncode.
        byGif.append(static_cast<char>(nTableBits));
        AppendSubBlocks(&byGif, LzwEncode(byIndices, nTableBits));
    }
    byGif.append('\x3B');
    return byGif;
}

} // namespace skin
