/* The conversion library: converts one recording into a standard AVI file on a thread of its
 * own. Every call returns TREVALO_OK (100) on success, else one of the TREVALO_ERR_ codes.
 * Paths are UTF-8 bytes. engine/convert/README.md tells the formats, the parameter block and the
 * threads. */
#ifndef LUMIVUE_TREVALO_H
#define LUMIVUE_TREVALO_H

#ifdef __cplusplus
extern "C" {
#endif

typedef void *TREVALO_HANDLE;

#define TREVALO_OK              100
#define TREVALO_ERR_PARAM         1   /* null or unknown handle or pointer, a parameter out of range */
#define TREVALO_ERR_ORDER         2   /* Start before Initial and SetPara; Initial or SetPara while converting */
#define TREVALO_ERR_OPEN_SOURCE   3   /* the source is missing or unreadable */
#define TREVALO_ERR_FORMAT        4   /* the source is not media we read, or broke off unreadably */
#define TREVALO_ERR_WRITE         5   /* the output could not be created or written */
#define TREVALO_ERR_DISK_FULL     6   /* the output ran out of room */
#define TREVALO_ERR_STOPPED       7   /* TREVALO_Stop ended the conversion; no output was left */
#define TREVALO_ERR_ENCODE        8   /* an encoder is missing or refused the settings */
#define TREVALO_ERR_SAME_FILE     9   /* the output is the source */
#define TREVALO_ERR_MEMORY       10
#define TREVALO_ERR_EMPTY        11   /* the source holds no picture that decodes */

/* The parameter block: 26 signed 32-bit integers, 104 bytes. Fields not named are reserved and
 * not read. */
typedef struct TREVALO_PARA {
    int nWidth;            /* 0: output picture width; 0 = the source's; else 16..4096, even */
    int nHeight;           /* 1: output picture height; 0 = the source's; else 16..4096, even */
    int nFrameRate;        /* 2: frames per second, 1..60; 0 = the source's */
    int nVideoBitRate;     /* 3: bit/s, 32000..50000000; 0 = constant quality */
    int anReserved4[4];    /* 4..7 */
    int nAudioBitRate;     /* 8: bit/s of MP3 sound, 8000..320000; 0 = 64000 per channel */
    int anReserved9[5];    /* 9..13 */
    int nVideoCodec;       /* 14: 0 MPEG-4 Part 2 (FourCC XVID), 1 Motion JPEG */
    int nAudioCodec;       /* 15: 0 no sound, 1 MP3, 2 PCM 16-bit */
    int nAudioChannels;    /* 16: 1 or 2; 0 = the source's (at most 2) */
    int nScaleMode;        /* 17: 0 the picture keeps its shape (pixel aspect written), 1 stretched square pixels */
    int anReserved18[8];   /* 18..25 */
} TREVALO_PARA;

/* Writes a new handle to *phHandle (null on failure). */
int TREVALO_Create(TREVALO_HANDLE *phHandle);
/* Names the source and the output; the source is opened here, so a file that is not media is
 * refused at once. */
int TREVALO_Initial(TREVALO_HANDLE hHandle, const char *szSrcPath, const char *szDstPath);
int TREVALO_SetPara(TREVALO_HANDLE hHandle, const TREVALO_PARA *pPara);
/* Creates the output and returns; the conversion runs on the library's own thread. */
int TREVALO_Start(TREVALO_HANDLE hHandle);
/* TREVALO_OK with 0..99 while converting and 100 once the output is complete and closed; after a
 * failure the failure's code (the percentage then holds where it stopped). */
int TREVALO_GetConvertPerc(TREVALO_HANDLE hHandle, int *pPercent);
/* Ends a running conversion and waits for its thread; its partial output is removed. A complete
 * output stays. */
int TREVALO_Stop(TREVALO_HANDLE hHandle);
/* Stops as TREVALO_Stop does, then frees the handle. */
int TREVALO_Release(TREVALO_HANDLE hHandle);

#ifdef __cplusplus
}
static_assert(sizeof(TREVALO_PARA) == 104, "TREVALO_PARA is 104 bytes");
#endif

#endif
