// The form of a URL fit for a log line or a message: no credential in any of the shapes users
// type. Shared by the stream client and the program, which both log the URLs they open.
//
// Masked, each replaced by "***":
// - user information before the host: "user:pass@", "user@" (also with a password holding '@',
//   '/' or '#'), also when the scheme is mistyped or missing ("rtsp:/u:p@h", "rtsp:u:p@h",
//   "//u:p@h", "u:p@h/x");
// - the value of every parameter whose name speaks of a secret (password, passwd, pass, pwd, pw,
//   key, apikey, token, auth, authorization, secret, signature, sig, credential, session, ...),
//   in the query ("?a=b&c=d"), in path parameters (";password=x") and in the fragment;
// - a fragment that is no parameter list at all ("#secret") is masked whole.
// Host, port, path and the other parameters stay, so a log line still says what was opened.
#pragma once

#include <string>
#include <string_view>

namespace lumivue {

std::string MaskUrlCredentials(std::string_view svUrl);

} // namespace lumivue
