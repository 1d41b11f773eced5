// What the client makes of a URL before anything is opened: its scheme (only network streams
// pass), the form fit for a log line (no credentials), and the port override of HTTP tunnelling.
#pragma once

#include <string>

namespace netrova {

enum class Scheme { None, Rtsp, Http, Udp, Rtp, Tcp };

// The URL's scheme, None for anything we do not open (file:, pipe:, a bare path, ...).
Scheme SchemeOf(const std::string &strUrl);

// The protocols libavformat may use, nested ones included, for a URL of that scheme; never a
// local source (file, pipe, concat, subfile, data, crypto).
const char *ProtocolWhitelist(Scheme eScheme);

// The URL with user name and password replaced by "***", and the values of password-like query
// parameters ("password", "pwd", "passwd", "token") too.
std::string MaskUrl(const std::string &strUrl);

// The URL with its authority's port set to nPort (IPv6 literals kept in brackets).
std::string WithPort(const std::string &strUrl, int nPort);

} // namespace netrova
