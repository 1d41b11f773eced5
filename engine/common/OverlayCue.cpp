/*
 * Turns the text of an overlay cue into shapes to draw. CueTextFromSample takes the bare text out
 * of a container sample, and ParseOverlayCue cuts that text into lines and hands each one to
 * ParseLine. ParseLine picks a grammar by keyword and walks the line with a Cursor, whose readers
 * return false at the first mismatch. That false travels up unchanged, so one bad item rejects its
 * whole line while the other lines still count. No state outlives a call.
 */
#include "engine/common/OverlayCue.h"

#include <algorithm>

namespace lumivue {

namespace {

// A cursor over one line; every reader leaves it unchanged on failure only where said.
struct Cursor
{
    std::string_view s;
    size_t i = 0;

    bool AtEnd() const { return i >= s.size(); }
    void SkipBlanks()
    {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
            ++i;
    }
    // Blanks before c are consumed even when c itself is not there.
    bool Eat(char c)
    {
        SkipBlanks();
        if (i < s.size() && s[i] == c) {
            ++i;
            return true;
        }
        return false;
    }
    // Stops right after the last digit and leaves the blanks that follow, which the POS branch of
    // ParseLine relies on to find its separator.
    bool Number(int *pn)
    {
        SkipBlanks();
        int n = 0;
        size_t nDigits = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            n = n * 10 + (s[i] - '0');
            // Checked after every digit, so n stays small enough that the next multiplication
            // cannot overflow, however many digits come: 16384 fails at its last digit, when 1638
            // becomes 16384.
            if (n > kMaxOverlayCoord)
                return false;
            ++i;
            ++nDigits;
        }
        if (nDigits == 0)
            return false;
        *pn = n;
        return true;
    }
    // Numbers separated by commas.
    bool Numbers(int *pn, int nCount)
    {
        for (int k = 0; k < nCount; ++k)
            if ((k > 0 && !Eat(',')) || !Number(&pn[k]))
                return false;
        return true;
    }
    // The keyword up to the first blank; needs at least one blank after it.
    bool Keyword(std::string_view kw)
    {
        if (s.substr(i, kw.size()) != kw)
            return false;
        const size_t j = i + kw.size();
        if (j >= s.size() || (s[j] != ' ' && s[j] != '\t'))
            return false;
        i = j;
        SkipBlanks();
        return true;
    }
};

bool ParseRect(Cursor &c, OverlayKind eKind, std::vector<OverlayShape> *pOut)
{
    int a[4];
    // The values in a are set only once Numbers succeeds, so the size tests must come after it.
    if (!c.Numbers(a, 4) || a[2] < 1 || a[3] < 1)
        return false;
    OverlayShape sh;
    sh.eType = OverlayShape::Rect;
    sh.eKind = eKind;
    sh.x = a[0];
    sh.y = a[1];
    sh.w = a[2];
    sh.h = a[3];
    pOut->push_back(std::move(sh));
    return true;
}

// Items separated by ';' up to the end of the line.
template <typename F>
bool ParseList(Cursor &c, F &&fnItem)
{
    for (;;) {
        // An item is required on every pass, so a trailing ';' with nothing after it fails the
        // line.
        if (!fnItem())
            return false;
        c.SkipBlanks();
        if (c.AtEnd())
            return true;
        if (!c.Eat(';'))
            return false;
    }
}

// UTF-8 to code points; a byte that starts no valid sequence becomes U+FFFD.
std::u32string DecodeUtf8(std::string_view s, size_t nMax)
{
    std::u32string str;
    size_t i = 0;
    // nMax counts code points, not bytes.
    while (i < s.size() && str.size() < nMax) {
        const uint8_t b = uint8_t(s[i]);
        int nMore = 0;
        char32_t c = 0;
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F;
            nMore = 1;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F;
            nMore = 2;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07;
            nMore = 3;
        } else {
            str.push_back(U'\uFFFD');
            ++i;
            continue;
        }
        // The last continuation byte must lie inside s. The bytes E2 82 AC give 0x02, then 0x82,
        // then 0x20AC.
        bool bOk = i + size_t(nMore) < s.size();
        for (int k = 1; bOk && k <= nMore; ++k) {
            const uint8_t t = uint8_t(s[i + size_t(k)]);
            if ((t & 0xC0) != 0x80)
                bOk = false;
            else
                c = (c << 6) | (t & 0x3F);
        }
        if (!bOk) {
            str.push_back(U'\uFFFD');
            // Only the lead byte is passed over, so the bytes after it are decoded afresh. E2 82
            // at the end of the text gives two U+FFFD.
            ++i;
            continue;
        }
        str.push_back(c);
        i += size_t(nMore) + 1;
    }
    return str;
}

bool ParseLine(std::string_view strLine, std::vector<OverlayShape> *pOut)
{
    Cursor c{strLine};
    // Shapes gather here first, so a line that fails halfway adds nothing to pOut.
    std::vector<OverlayShape> vec;
    if (c.Keyword("MD")) {
        if (!ParseList(c, [&] { return ParseRect(c, OverlayKind::Motion, &vec); }))
            return false;
    } else if (c.Keyword("IVS")) {
        const bool bOk = ParseList(c, [&] {
            // Keyword skips no blanks in front, and after a ';' there may be some.
            c.SkipBlanks();
            if (c.Keyword("R"))
                return ParseRect(c, OverlayKind::Intelligent, &vec);
            if (!c.Keyword("L"))
                return false;
            int a[4];
            if (!c.Numbers(a, 4))
                return false;
            OverlayShape sh;
            sh.eType = OverlayShape::Line;
            sh.eKind = OverlayKind::Intelligent;
            sh.x = a[0];
            // The second end of a line may be 0, so the minimum of 1 for a rectangle's size is not
            // applied here.
            sh.y = a[1];
            sh.w = a[2];
            sh.h = a[3];
            vec.push_back(std::move(sh));
            return true;
        });
        if (!bOk)
            return false;
    } else if (c.Keyword("POS")) {
        int a[2];
        if (!c.Numbers(a, 2))
            return false;
        // Exactly one blank separates the position from the text, which may start with blanks.
        if (c.AtEnd() || (c.s[c.i] != ' ' && c.s[c.i] != '\t'))
            return false;
        ++c.i;
        OverlayShape sh;
        sh.eType = OverlayShape::Text;
        sh.eKind = OverlayKind::Pos;
        sh.x = a[0];
        sh.y = a[1];
        sh.strText = DecodeUtf8(strLine.substr(c.i), kMaxPosChars);
        // "POS 10,20 " ends at its separator and is rejected, while "POS 10,20  A" keeps the
        // second blank as part of the text.
        if (sh.strText.empty())
            return false;
        vec.push_back(std::move(sh));
    } else {
        return false;
    }
    for (auto &sh : vec) {
        // Shapes over the limit are dropped, yet the line still counts as well formed.
        if (pOut->size() >= kMaxCueShapes)
            break;
        pOut->push_back(std::move(sh));
    }
    return true;
}

} // namespace

std::vector<OverlayShape> ParseOverlayCue(std::string_view strText, int *pnSkipped)
{
    std::vector<OverlayShape> vec;
    int nSkipped = 0;
    strText = strText.substr(0, std::min(strText.size(), kMaxCueBytes));
    size_t nPos = 0;
    // With nPos equal to the size, the last pass sees an empty line, which is ignored. nPos then
    // moves past the size and the loop ends.
    while (nPos <= strText.size()) {
        size_t nEnd = strText.find('\n', nPos);
        if (nEnd == std::string_view::npos)
            nEnd = strText.size();
        std::string_view strLine = strText.substr(nPos, nEnd - nPos);
        if (!strLine.empty() && strLine.back() == '\r')
            strLine.remove_suffix(1);
        // Blank lines are passed over without being counted as skipped.
        const bool bBlank = strLine.find_first_not_of(" \t") == std::string_view::npos;
        if (!bBlank && !ParseLine(strLine, &vec))
            ++nSkipped;
        nPos = nEnd + 1;
    }
    if (pnSkipped)
        *pnSkipped = nSkipped;
    return vec;
}

bool CueTextFromSample(CueCodec eCodec, const uint8_t *p, size_t n, std::string *pOut)
{
    // Cleared first, so the caller finds an empty text after a failure too.
    pOut->clear();
    if (!p && n > 0)
        return false;
    if (eCodec == CueCodec::MovText) {
        if (n < 2)
            return n == 0;   // an empty sample: no text
        const size_t nLen = (size_t(p[0]) << 8) | p[1];
        // n is at least 2 here, so the subtraction cannot wrap. The stated length is checked
        // before it is cut to kMaxCueBytes: bytes 01 02 state 258, which needs a sample of at
        // least 260 bytes.
        if (nLen > n - 2)
            return false;
        pOut->assign(reinterpret_cast<const char *>(p + 2), std::min(nLen, kMaxCueBytes));
        return true;
    }
    // A bare text may carry a terminating NUL; nothing after it counts.
    size_t nLen = 0;
    while (nLen < n && nLen < kMaxCueBytes && p[nLen] != 0)
        ++nLen;
    pOut->assign(reinterpret_cast<const char *>(p), nLen);
    return true;
}

} // namespace lumivue
