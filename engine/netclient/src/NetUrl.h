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

// The URL fit for a log line: every credential form masked (engine/common/UrlMask.h).
std::string MaskUrl(const std::string &strUrl);

// The name of the first URL option that would turn the client into a server ("listen"), make
// libavformat open another protocol or transport than the one asked for (RTSP's "tcp", "udp",
// "http", "https", "multicast"; RTP's "fec") or name a local file; empty when there is none.
// Only the options that libavformat itself reads from the URL count: the query of an HTTP URL
// goes to the peer and is the peer's business.
std::string RefusedOption(const std::string &strUrl, Scheme eScheme);

// The host name of the URL's authority (without brackets, user information or port); empty
// for none ("udp://@:1234" listens on every address).
std::string HostOf(const std::string &strUrl);

// The URL with '@', '#', '/', '?' and spaces of its user information percent-encoded, as
// libavformat needs them (a '%' typed stays: percent-encoded forms pass as they are). The user
// information is found by the log mask's rule (lumivue::UrlUserInfoEnd).
std::string WithEncodedUserInfo(const std::string &strUrl);

// The URL with its authority's port set to nPort (IPv6 literals kept in brackets).
std::string WithPort(const std::string &strUrl, int nPort);

} // namespace netrova
