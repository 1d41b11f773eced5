// The playback library: numbered ports that open a media file (or, later, a real-time stream),
// decode it, render it into a render sink the program implements, and report through callbacks.
//
// Rules that hold for every call (engine/playback/README.md has the full contract):
// - Every call takes the port first. Success is exactly 1, failure 0; after a failure
//   Kestra_GetLastError(port) gives one of the KESTRA_ERR_* codes below.
// - Callbacks run on the port's play thread or its index thread, never on the caller's thread
//   inside an API call and never while an engine lock is held. When Kestra_Stop, Kestra_CloseFile,
//   Kestra_CloseStream or Kestra_FreePort returns, no callback of that port is running or will start.
// - Buffers handed to a callback are valid only during the call.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

#define KESTRA_MAX_PORTS 64

// Error codes of Kestra_GetLastError.
#define KESTRA_NOERROR            0
#define KESTRA_ERR_PARAM          1   // an argument is out of range or null
#define KESTRA_ERR_ORDER          2   // the call does not fit the port's state (nothing open, ...)
#define KESTRA_ERR_PORT           3   // the port number is not a port in use
#define KESTRA_ERR_NO_PORT        4   // all KESTRA_MAX_PORTS ports are in use
#define KESTRA_ERR_OPEN_FILE      5   // the file cannot be read (missing or unreadable)
#define KESTRA_ERR_FORMAT         6   // empty, not a media file, or a container we do not read
#define KESTRA_ERR_CODEC          7   // no video stream, or a codec we do not decode
#define KESTRA_ERR_DECODE         8   // the data is damaged beyond decoding
#define KESTRA_ERR_NO_INDEX       9   // the call needs the file index, which is not built yet
#define KESTRA_ERR_BUF_SMALL      10  // the output buffer is too small; nothing was written
#define KESTRA_ERR_NO_FRAME       11  // no picture has been decoded or shown yet
#define KESTRA_ERR_RANGE          12  // frame, time or speed outside its range
#define KESTRA_ERR_NOT_SUPPORTED  13  // not available in this build or mode
#define KESTRA_ERR_MEMORY         14  // out of memory
#define KESTRA_ERR_KEY            15  // the file is encrypted and the key is missing or wrong
#define KESTRA_ERR_WRITE          16  // an output file could not be written completely
#define KESTRA_ERR_DIMENSION      17  // the picture dimensions are unsupported (zero or huge)

// Frame type codes of the frame records.
#define KESTRA_T_AUDIO16 101
#define KESTRA_T_YV12    3     // packed YV12: Y plane, then V, then U; stride = width; w*h*3/2 bytes

// Kinds of Kestra_RenderPrivateData.
#define KESTRA_RENDER_ANA_INTEL_DATA 1
#define KESTRA_RENDER_MD             2
#define KESTRA_RENDER_ADD_POS        4

// Kestra_SetStreamOpenMode.
#define KESTRA_STREAM_REALTIME 0
#define KESTRA_STREAM_FILE     1

// Wall-clock time, local time of this machine.
typedef struct KESTRA_SYSTEM_TIME
{
    unsigned int dwYear;
    unsigned int dwMon;    // 1..12
    unsigned int dwDay;    // 1..31
    unsigned int dwHour;
    unsigned int dwMin;
    unsigned int dwSec;
    unsigned int dwMs;
} KESTRA_SYSTEM_TIME;

// A BGRA picture: 4 bytes per pixel in memory order B, G, R, A (A = 255), nStride bytes per row.
// Given to the draw callback to paint on (the same memory is posted to the sink afterwards).
typedef struct KESTRA_PICTURE
{
    unsigned char *pBgra;
    int nStride;
    int nWidth;
    int nHeight;
} KESTRA_PICTURE;

// The "native window": a render sink the program implements and hands to Kestra_Play and
// Kestra_SetDisplayRegion. Both functions are called on the port's play thread and must not block
// on the thread that calls the library (post into a mailbox and return).
typedef struct KESTRA_RENDER_SINK
{
    void *pUser;
    // The sink's current size in pixels. The picture is stretched to exactly this size (no
    // letterboxing). A size of 0 or less in either direction: nothing is rendered.
    void (*fnGetSize)(void *pUser, int *pnWidth, int *pnHeight);
    // A finished picture (crop, rotation, colour and scaling done, draw callback painted).
    // pPicture and its pixels are valid only during the call. nSerial is the port's picture serial:
    // it rises with every open, seek, step, stop and close, so a sink can drop a picture that was
    // posted before the newest serial it has seen.
    void (*fnPostFrame)(void *pUser, const KESTRA_PICTURE *pPicture, unsigned int nSerial);
} KESTRA_RENDER_SINK;

// Record of the display callback: one per displayed frame (also a frame shown by a seek or step
// while paused), before the picture is posted to the sink.
typedef struct KESTRA_DISPLAY_INFO
{
    int nPort;
    char *pBuf;        // packed YV12 of the full decoded frame
    int nBufLen;       // nWidth * nHeight * 3 / 2
    int nWidth;
    int nHeight;
    int nStamp;        // presentation time in ms from the first frame
    int nType;         // KESTRA_T_YV12
    void *nUser;       // the user value given with the callback
} KESTRA_DISPLAY_INFO;

// Record of the decode callback.
typedef struct KESTRA_FRAME_INFO
{
    int nWidth;
    int nHeight;
    int nStamp;        // presentation time in ms from the first frame
    int nType;         // KESTRA_T_YV12 for video
    int nFrameRate;    // whole frames per second
    unsigned int dwFrameNum;   // frame number when the file index is built, else an estimate
} KESTRA_FRAME_INFO;

// Record of the watermark callback, one per displayed frame whose picture carries our watermark
// (directly, or from the keyframe of its group). pDataBuf points at 17 bytes: packed time and
// device serial number (two 32-bit values in this machine's byte order), 6 bytes MAC address,
// device type, device information, channel. Packed time: bits 31-26 year - 2000, 25-22 month,
// 21-17 day, 16-12 hour, 11-6 minute, 5-0 second. Valid only during the call.
#define KESTRA_WATERMARK_RECORD 1
typedef struct KESTRA_WATERMARK_INFO
{
    unsigned char *pDataBuf;
    int nSize;         // 17
    int nDataType;     // KESTRA_WATERMARK_RECORD
} KESTRA_WATERMARK_INFO;

// Stream header record of Kestra_OpenStreamAdvanced.
typedef struct KESTRA_STREAM_HEADER
{
    int nType;              // 1
    int nLen;               // header length in bytes
    unsigned char *pBuf;
} KESTRA_STREAM_HEADER;

typedef void (*KestraDisplayCallBack)(KESTRA_DISPLAY_INFO *pInfo);
typedef void (*KestraDrawCallBack)(int nPort, KESTRA_PICTURE *pDc, void *pUser);
typedef void (*KestraDecCallBack)(int nPort, char *pBuf, int nSize, KESTRA_FRAME_INFO *pFrameInfo, void *pUser);
typedef void (*KestraFileRefCallBack)(int nPort, void *pUser);
typedef void (*KestraFileEndCallBack)(int nPort, void *pUser);
typedef void (*KestraWatermarkCallBack)(int nPort, KESTRA_WATERMARK_INFO *pInfo, void *pUser);
typedef void (*KestraEncTypeChangeCallBack)(int nPort, void *pUser);
// A real-time stream that cannot be shown (nError: KESTRA_ERR_FORMAT, _CODEC, _DIMENSION, _DECODE).
typedef void (*KestraStreamErrorCallBack)(int nPort, unsigned int nError, void *pUser);

// Ports.
int Kestra_GetPort(int *pnPort);          // the lowest free port, 0..KESTRA_MAX_PORTS-1
int Kestra_FreePort(int nPort);           // closes what is open first
unsigned int Kestra_GetLastError(int nPort);
unsigned int Kestra_GetSdkVersion(void);  // four bytes, highest first: major, minor, patch, build

// Callbacks (set before the open; a null function unregisters).
int Kestra_SetDisplayCallBackEx(int nPort, KestraDisplayCallBack fn, void *pUser);
int Kestra_RegisterDrawFun(int nPort, KestraDrawCallBack fn, void *pUser);
int Kestra_SetFileRefCallBack(int nPort, KestraFileRefCallBack fn, void *pUser);
int Kestra_SetCheckWatermarkCallBack(int nPort, KestraWatermarkCallBack fn, void *pUser);
int Kestra_SetDecCallBackExMend(int nPort, KestraDecCallBack fn, char *pDest, int nDestSize, void *pUser);
int Kestra_SetFileEndCallback(int nPort, KestraFileEndCallBack fn, void *pUser);
int Kestra_SetEncTypeChangeCallBack(int nPort, KestraEncTypeChangeCallBack fn, void *pUser);
// Once per stream open, on the stream's demux thread, when the stream gives up: no stream it can
// demux, no video it decodes, a picture too large, or no picture from a long run of video data.
// The stream then shows nothing more until it is closed; the program closes it and tells the user.
int Kestra_SetStreamErrorCallBack(int nPort, KestraStreamErrorCallBack fn, void *pUser);

// Open and close.
int Kestra_SetStreamOpenMode(int nPort, int nMode);
int Kestra_OpenFile(int nPort, const char *szPathUtf8);
int Kestra_CloseFile(int nPort);
int Kestra_OpenStreamAdvanced(int nPort, int nProtocolType, const KESTRA_STREAM_HEADER *pHeader, unsigned int nBufPoolSize);
int Kestra_InputData(int nPort, const unsigned char *pBuf, unsigned int nSize);
int Kestra_CloseStream(int nPort);
int Kestra_SkipErrorData(int nPort, int bSkip);
int Kestra_SetSecretKey(int nPort, int nKeyType, const char *pSecretKey, int nKeyLenBits);

// Play control.
int Kestra_Play(int nPort, KESTRA_RENDER_SINK *pSink);
int Kestra_ReversePlay(int nPort);
int Kestra_Pause(int nPort, unsigned int nPause);
int Kestra_Stop(int nPort);
int Kestra_Fast(int nPort);
int Kestra_Slow(int nPort);
int Kestra_OneByOne(int nPort);
int Kestra_OneByOneBack(int nPort);
int Kestra_ThrowBFrameNum(int nPort, unsigned int nNum);
int Kestra_MotionFlow(int nPort, int nMode);

// Position and time.
int Kestra_SetCurrentFrameNum(int nPort, int nFrameNum);
int Kestra_SetPlayedTimeEx(int nPort, unsigned int nTimeMs);
unsigned int Kestra_GetFileTime(int nPort);           // whole seconds
unsigned int Kestra_GetFileTotalFrames(int nPort);
unsigned int Kestra_GetPlayedTime(int nPort);         // whole seconds
unsigned int Kestra_GetCurrentFrameNum(int nPort);
int Kestra_GetSystemTime(int nPort, KESTRA_SYSTEM_TIME *pstSystemTime);

// Pictures.
int Kestra_GetPictureSize(int nPort, int *pnWidth, int *pnHeight);
int Kestra_GetBMP(int nPort, unsigned char *pBuf, unsigned int nBufSize, unsigned int *pnPicSize);
int Kestra_GetJPEG(int nPort, unsigned char *pBuf, unsigned int nBufSize, unsigned int *pnPicSize);
int Kestra_ConvertToBmp(const char *pBuf, int nSize, int nWidth, int nHeight, int nType,
                        unsigned char *pOut, int nOutSize, int *pnBmpSize);
int Kestra_ConvertToBmpFile(const char *pBuf, int nSize, int nWidth, int nHeight, int nType, const char *szFileUtf8);
int Kestra_ConvertToJpegFile(const char *pBuf, int nSize, int nWidth, int nHeight, int nType, const char *szFileUtf8);

// Display.
typedef struct KESTRA_RECT
{
    int left;
    int top;
    int right;    // exclusive
    int bottom;   // exclusive
} KESTRA_RECT;
int Kestra_SetDisplayRegion(int nPort, unsigned int nRegionNum, const KESTRA_RECT *pSrcRect,
                            KESTRA_RENDER_SINK *pSink, int bEnable);
int Kestra_SetRotateAngle(int nPort, unsigned int nRegionNum, int nAngle);
int Kestra_SetColor(int nPort, unsigned int nRegionNum, int nBrightness, int nContrast, int nSaturation, int nHue);
int Kestra_RenderPrivateData(int nPort, int nIntelType, int bTrue);
// Renders the picture on screen again (a new post to the sink and a new draw callback, no display
// callback), e.g. after the text the draw callback paints has changed while paused or at the end.
// Fails with KESTRA_ERR_NO_FRAME while stopped.
int Kestra_RefreshPlay(int nPort);

// Sound.
int Kestra_PlaySoundShare(int nPort);
int Kestra_StopSoundShare(int nPort);
int Kestra_SetVolume(int nPort, unsigned short nVolume);

// Synchronous group: 0 joins group 0, -1 leaves.
int Kestra_SetSycGroup(int nPort, int nGroup);

#ifdef __cplusplus
}
#endif
