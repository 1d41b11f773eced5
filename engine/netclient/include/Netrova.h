// The network stream client: one client per stream. A client opens an RTSP (over TCP, UDP or
// HTTP tunnelling), HTTP or raw UDP/RTP URL and hands the stream on as packets: first one header
// packet (type 0, our 40-byte recorder media header announcing an MPEG-TS payload), then data
// packets (types 1 video, 2 audio) holding whole MPEG-TS packets of 188 bytes.
//
// Rules (engine/netclient/README.md has the full contract):
// - Identifiers are ints, -1 for none. Calls on an identifier that is no client fail.
// - NETROVA_Open connects before it returns (bounded by the time-out); success is 0, failure one
//   of the NETROVA_ERR_* values (negative as ints).
// - Callbacks run on the client's receive thread, never inside an API call on the caller's
//   thread. When NETROVA_Close or NETROVA_Destroy returns, no callback of that client is running
//   or will start. A callback must not close or destroy its own client.
// - Only network protocols are opened: a URL naming a file, a pipe or any other local source is
//   refused with NETROVA_ERR_PROTOCOL. Log lines never show the user name or password of a URL.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Transmit modes of NETROVA_SetTransmitMode (how an RTSP stream is carried).
#define NETROVA_TRANS_TCP  0
#define NETROVA_TRANS_UDP  1
#define NETROVA_TRANS_HTTP 2   // RTSP tunnelled over HTTP; with a port above 0 the port connected to

// Packet types of the data callback.
#define NETROVA_DATA_HEADER 0
#define NETROVA_DATA_VIDEO  1
#define NETROVA_DATA_AUDIO  2
#define NETROVA_DATA_TEXT   3

// Message types of the message callback; the receive thread ends after either.
#define NETROVA_MSG_STREAM_END  1   // the peer ended the stream
#define NETROVA_MSG_STREAM_LOST 2   // the connection failed or nothing arrived within the time-out

// Results of NETROVA_Open (and -1 for a call that does not fit).
#define NETROVA_NOERROR        0
#define NETROVA_ERR_CONNECT    ((int)0x80000001)   // refused, unreachable, not a stream we read
#define NETROVA_ERR_PROTOCOL   ((int)0x80000002)   // the URL's protocol is not a network stream we open
#define NETROVA_ERR_TIMEOUT    ((int)0x80000004)   // no answer within the time-out
#define NETROVA_ERR_AUTH       ((int)0x80000006)   // the peer refused the credentials
#define NETROVA_ERR_STREAM     ((int)0x80000008)   // connected, but no video stream we can carry
#define NETROVA_ERR_TRANSPORT  ((int)0x8000000A)   // the peer does not offer the transmit mode asked for

typedef void (*NetrovaDataCallBack)(int nClient, int nDataType, char *pBuf, int nLen, void *pUser);
// szContent: a short English description (no URL); nValue: the NETROVA_ERR_* cause of a loss, 0 else.
typedef void (*NetrovaMsgCallBack)(int nClient, int nMsgType, const char *szContent, int nValue, void *pUser);
// A log line of the library (credentials already masked). Without one, lines go to stderr.
typedef void (*NetrovaLogCallBack)(const char *szLine, void *pUser);

// szUrl: the URL bytes (UTF-8). -1 for a null, empty or overlong URL.
int NETROVA_Create(const char *szUrl, int nReserved);
// Time-out in ms for connecting and for the silence after which a stream counts as lost
// (default 5000, 100..60000).
int NETROVA_SetTimeout(int nClient, int nTimeoutMs);
int NETROVA_SetTransmitMode(int nClient, int nMode, int nPort);   // 0, or -1 for a bad mode or port
int NETROVA_SetMsgCallBack(int nClient, NetrovaMsgCallBack fn, void *pUser);
int NETROVA_Open(int nClient, NetrovaDataCallBack fn, void *pUser);
int NETROVA_Close(int nClient);     // 0; -1 when no client or called from its own callback
int NETROVA_Destroy(int nClient);   // closes first; 0 or -1
void NETROVA_SetLogCallBack(NetrovaLogCallBack fn, void *pUser);

#ifdef __cplusplus
}
#endif
