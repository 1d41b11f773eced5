// The one rule for which parts of an address are secret. The stream client's and the program's
// log lines and the labels that name a stream show the address with those parts masked; the
// configuration file stores an address that holds any of them protected.
//
// Secret:
// - user information before the host: "user:pass@", "user@" (also with a password holding '@',
//   '/', '?' or '#' as typed: it ends at the last '@' a host follows), also when the scheme is
//   mistyped or missing ("rtsp:/u:p@h", "rtsp:u:p@h", "//u:p@h", "u:p@h/x"); an '@' in the path
//   after a host and port ("rtsp://10.1.2.3:554/a@b") ends none;
// - the value of every parameter whose name speaks of a secret (password, passwd, pass, pwd, pw,
//   pin, key, apikey, token, auth, authorization, secret, signature, sig, credential, session,
//   ...; a percent-encoded name as the server reads it), in the query ("?a=b&c=d", also
//   "?password:x"), in path parameters (";password=x"), in the path as recorders write it
//   ("/user=admin_password=x_channel=1.sdp") and in the fragment;
// - a fragment that is no parameter list at all ("#secret"), whole.
// Host, port, path and the other parameters stay, so a log line still says what was opened.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lumivue {

struct UrlSecretPart
{
    size_t nBegin = 0;   // byte offset in the address
    size_t nLen = 0;
};

// Every secret part, in order, not overlapping.
std::vector<UrlSecretPart> FindUrlSecrets(std::string_view svUrl);
bool UrlHoldsSecret(std::string_view svUrl);
// Where the user information of an authority that begins at nStart ends: the offset of the '@'
// after it, by the rule above; npos when the authority has none. The stream client splits the
// address it connects to by this same rule, so what the log masks is what the peer is given as
// user name and password.
size_t UrlUserInfoEnd(std::string_view svUrl, size_t nStart);
// The address with each secret part replaced by "***".
std::string MaskUrlCredentials(std::string_view svUrl);

} // namespace lumivue
