// The file-analysis library: a recording's wall-clock start and end and whether it is encrypted,
// read without decoding, fast enough to run on the GUI thread.
//
// Rules that hold for every call (engine/analysis/README.md has the details):
// - A handle is a small positive number, never 0 and never -1; SONDRIX_CreateHandle gives -1 when
//   no handle can be made. Handles may be used from several threads at once; a call on a handle
//   that was never made or is destroyed fails with SONDRIX_ERR_HANDLE.
// - SONDRIX_AnalyzeFile and SONDRIX_AnalyzeFileEX return 0 on success and a negative
//   SONDRIX_ERR_* code on failure. Paths are UTF-8.
// - Times are the wall clock of the first and of the last video frame, in the local time of this
//   machine, exactly as the playback library's Kestra_GetSystemTime gives them for those frames
//   (one shared helper, engine/common/WallClock.h).
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

#define SONDRIX_OK              0
#define SONDRIX_ERR_HANDLE     -1   // not a live handle
#define SONDRIX_ERR_PARAM      -2   // a null or empty argument
#define SONDRIX_ERR_OPEN_FILE  -3   // missing or unreadable
#define SONDRIX_ERR_FORMAT     -4   // not a media file, or a container the player does not read
#define SONDRIX_ERR_NO_VIDEO   -5   // no video stream, or one the player does not decode
#define SONDRIX_ERR_NO_FRAME   -6   // no video frame with a time could be read
#define SONDRIX_ERR_MEMORY     -7

#define SONDRIX_ENCRYPT_NONE   0
#define SONDRIX_ENCRYPT_CENC   1    // MP4 Common Encryption (cenc, AES-128-CTR)

// The layout of the playback library's KESTRA_SYSTEM_TIME: seven 32-bit fields.
typedef struct SONDRIX_SYSTEM_TIME
{
    unsigned int dwYear;
    unsigned int dwMon;    // 1..12
    unsigned int dwDay;    // 1..31
    unsigned int dwHour;
    unsigned int dwMin;
    unsigned int dwSec;
    unsigned int dwMs;
} SONDRIX_SYSTEM_TIME;

// The 100-byte result of SONDRIX_AnalyzeFile, little-endian.
//   0..7    start, UTC milliseconds since 1970 (signed 64-bit, as two 32-bit halves, low first)
//   8..15   end, likewise
//   16..43  reserved, written as 0
//   44..71  start, local time
//   72..99  end, local time
typedef struct SONDRIX_FILE_INFO
{
    unsigned int dwStartUtcMsLow, dwStartUtcMsHigh;
    unsigned int dwEndUtcMsLow, dwEndUtcMsHigh;
    unsigned char byReserved[28];
    SONDRIX_SYSTEM_TIME stStart;
    SONDRIX_SYSTEM_TIME stEnd;
} SONDRIX_FILE_INFO;

// The 104-byte result of SONDRIX_AnalyzeFileEX: the above, then at 100..103 the encryption type
// (SONDRIX_ENCRYPT_*). The type is written whenever the file could be read far enough to tell,
// also when the times could not be found.
typedef struct SONDRIX_FILE_INFO_EX
{
    SONDRIX_FILE_INFO stInfo;
    unsigned int dwEncryptType;
} SONDRIX_FILE_INFO_EX;

int SONDRIX_CreateHandle(void);
int SONDRIX_DestroyHandle(int nHandle);   // SONDRIX_OK, or SONDRIX_ERR_HANDLE
int SONDRIX_AnalyzeFile(int nHandle, const char *szPathUtf8, SONDRIX_FILE_INFO *pInfo);
int SONDRIX_AnalyzeFileEX(int nHandle, const char *szPathUtf8, SONDRIX_FILE_INFO_EX *pInfo);

#ifdef __cplusplus
}
#endif
