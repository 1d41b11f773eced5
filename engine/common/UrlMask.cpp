#include "engine/common/UrlMask.h"

#include <algorithm>
#include <cctype>

namespace lumivue {

namespace {

constexpr std::string_view kMask = "***";

std::string Lower(std::string_view sv)
{
    std::string s(sv);
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

bool SecretName(std::string_view svName)
{
    const std::string s = Lower(svName);
    if (s == "pw" || s == "p" || s == "pin" || s == "sig" || s == "session" || s == "sid")
        return true;
    static constexpr std::string_view s_aParts[] = {"pass", "pwd", "key", "token", "auth", "secret", "signature",
                                                    "credential", "cred"};
    return std::any_of(std::begin(s_aParts), std::end(s_aParts),
                       [&](std::string_view svPart) { return s.find(svPart) != std::string::npos; });
}

// Where the authority begins: after "scheme://", and also after a mistyped "scheme:/",
// "scheme:" (a scheme we know) or leading slashes; 0 for a URL without any of them.
size_t AuthorityStart(const std::string &s)
{
    size_t n = 0;
    while (n < s.size() && (std::isalnum(static_cast<unsigned char>(s[n])) || s[n] == '+' || s[n] == '-' || s[n] == '.'))
        ++n;
    size_t nStart = 0;
    if (n > 0 && n < s.size() && s[n] == ':' && std::isalpha(static_cast<unsigned char>(s[0]))) {
        const std::string strScheme = Lower(std::string_view(s).substr(0, n));
        static constexpr std::string_view s_aKnown[] = {"rtsp", "rtsps", "rtspt", "http", "https", "udp", "rtp", "tcp",
                                                        "rtmp", "rtmps", "srt", "ftp", "sftp", "ws", "wss", "mms", "tls"};
        const bool bKnown = std::find(std::begin(s_aKnown), std::end(s_aKnown), strScheme) != std::end(s_aKnown);
        const bool bSlash = n + 1 < s.size() && (s[n + 1] == '/' || s[n + 1] == '\\');
        // "user:pass@host" has the shape of "scheme:rest" too: only a known scheme or a slash
        // after the colon makes the part before it a scheme.
        if (bKnown || bSlash)
            nStart = n + 1;
    }
    while (nStart < s.size() && (s[nStart] == '/' || s[nStart] == '\\'))
        ++nStart;
    return nStart;
}

// Masks the values of secret parameters in s[nFrom, nTo): parameters start after '?', '&', ';'
// or '#' and run to the next of them.
void MaskParams(std::string &s, size_t nFrom)
{
    size_t nPos = nFrom;
    while (nPos < s.size()) {
        const size_t nSep = s.find_first_of("?&;#", nPos);
        if (nSep == std::string::npos)
            return;
        const size_t nNameBegin = nSep + 1;
        const size_t nEnd = std::min(s.find_first_of("?&;#", nNameBegin), s.size());
        const size_t nEq = s.find('=', nNameBegin);
        if (nEq != std::string::npos && nEq < nEnd && SecretName(std::string_view(s).substr(nNameBegin, nEq - nNameBegin)) &&
            nEnd > nEq + 1) {
            s.replace(nEq + 1, nEnd - nEq - 1, kMask);
            nPos = nEq + 1 + kMask.size();
        } else {
            nPos = nEnd;
        }
    }
}

} // namespace

std::string MaskUrlCredentials(std::string_view svUrl)
{
    std::string s(svUrl);
    const size_t nStart = AuthorityStart(s);
    // The user information ends at the last '@' before the query: a password may hold '@', '/'
    // or '#' typed as they are.
    const size_t nQuery = s.find('?', nStart);
    const size_t nLimit = nQuery == std::string::npos ? s.size() : nQuery;
    size_t nAt = nLimit > nStart ? s.rfind('@', nLimit - 1) : std::string::npos;
    if (nAt == std::string::npos || nAt < nStart) {
        // A password holding '?': the first '@' with no '/' before it still ends the user part.
        const size_t nFirst = s.find('@', nStart);
        if (nFirst != std::string::npos && s.find('/', nStart) > nFirst)
            nAt = nFirst;
    }
    size_t nAfterUser = nStart;
    if (nAt != std::string::npos && nAt >= nStart) {
        s.replace(nStart, nAt - nStart, kMask);
        nAfterUser = nStart + kMask.size() + 1;
    }
    // A fragment that is no list of parameters says nothing a log needs: masked whole.
    const size_t nHash = s.find('#', nAfterUser);
    if (nHash != std::string::npos && nHash + 1 < s.size() && s.find('=', nHash) == std::string::npos)
        s.replace(nHash + 1, std::string::npos, kMask);
    MaskParams(s, nAfterUser);
    return s;
}

} // namespace lumivue
