// Stream URLs as the program handles them outside the stream client: the port the client is
// told for a URL, and the only form in which a stream URL is logged or shown to the user.
#pragma once

#include <QString>

// The port to hand NETROVA_SetTransmitMode. HTTP tunnelling (mode 2) takes the Port box's port
// only for a URL that names none: a port written in the URL is the one the user meant.
int StreamConnectPort(const QString &strUrl, int nTransmitMode, int nPort);

// Whether the URL's authority names a port ("host:8765", "[::1]:554").
bool StreamUrlHasPort(const QString &strUrl);

// The URL with every credential it may carry replaced by "***": the user name and password
// (also in a mistyped "rtsp:/user:pass@host" or a URL without a scheme), the values of query,
// ";" and fragment parameters whose names speak of passwords, keys, tokens, authorisation or
// signatures, and a fragment without parameters as a whole. Every log line and every label that
// names a stream URL uses this form.
QString MaskStreamUrl(const QString &strUrl);
