/* The clip and merge library: cuts one clip out of a recording, and joins a list of recordings
 * into one MP4 file. Every call returns 0 on success, else one of the CLIPPRA_ERR_ codes.
 * Paths are UTF-8 bytes. engine/clipmerge/README.md tells the formats, the frame rule of a clip
 * and the threads. */
#ifndef LUMIVUE_CLIPPRA_H
#define LUMIVUE_CLIPPRA_H

#ifdef __cplusplus
extern "C" {
#endif

typedef void *CLIPPRA_HANDLE;

#define CLIPPRA_OK                0
#define CLIPPRA_ERR_PARAM         1   /* null or unknown handle, null or empty path, begin < 0, begin >= end, length < 0 */
#define CLIPPRA_ERR_BUSY          2   /* a clip or merge is running on this handle */
#define CLIPPRA_ERR_OPEN_SOURCE   3   /* a source is missing or unreadable */
#define CLIPPRA_ERR_FORMAT        4   /* a source is not media we read (or is damaged beyond opening) */
#define CLIPPRA_ERR_RANGE         5   /* no frame of the source lies in [begin, end) */
#define CLIPPRA_ERR_READ          6   /* a source broke off while it was read */
#define CLIPPRA_ERR_WRITE         7   /* the output could not be created or written */
#define CLIPPRA_ERR_DISK_FULL     8   /* the output ran out of room */
#define CLIPPRA_ERR_STOPPED       9   /* CLIPPRA_Stop ended the call; no output was left */
#define CLIPPRA_ERR_EMPTY_LIST   10   /* merge of an empty list */
#define CLIPPRA_ERR_LIST_FULL    11   /* the merge list holds CLIPPRA_MAX_MERGE_FILES already */
#define CLIPPRA_ERR_SAME_FILE    12   /* the output is one of the sources */
#define CLIPPRA_ERR_ENCODE       13   /* an encoder the job needs is missing or refused */
#define CLIPPRA_ERR_MEMORY       14

#define CLIPPRA_MAX_MERGE_FILES 100

/* A new handle, or null when out of memory. */
CLIPPRA_HANDLE CLIPPRA_CreateHandle(void);
/* Stops what runs on the handle, waits for it to return, then frees the handle. */
int CLIPPRA_DestroyHandle(CLIPPRA_HANDLE hHandle);

/* Writes the frames of szSrcPath whose presentation time t (ms from the first frame) satisfies
 * nBeginMs <= t < nEndMs into szDstPath; blocks until written, failed or stopped. ".264" (or
 * ".h264") writes a raw H.264 stream, any other name an MP4 file. */
int CLIPPRA_Clip(CLIPPRA_HANDLE hHandle, const char *szSrcPath, int nBeginMs, int nEndMs, const char *szDstPath);

int CLIPPRA_ClearMergeList(CLIPPRA_HANDLE hHandle);
/* Appends a whole recording to the merge list. nReserved is not used (the program passes 0);
 * nLengthMs is the caller's idea of its length, used only to weigh progress while the file's own
 * duration is unknown. */
int CLIPPRA_AddToMergeList(CLIPPRA_HANDLE hHandle, const char *szPath, int nReserved, int nLengthMs);
/* Joins the list, in order, into one MP4 file; blocks until written, failed or stopped. */
int CLIPPRA_MergeFileInList(CLIPPRA_HANDLE hHandle, const char *szOutPath);

/* Percentage of the running (or last) clip or merge: 0..99 while it runs, 100 once its output
 * is complete and in place. May be called from any thread. */
int CLIPPRA_GetPercent(CLIPPRA_HANDLE hHandle, int *pPercent);
/* After a clip or merge that succeeded: how many pictures of the sources its output could not keep
 * (a damaged source whose pictures lost their times beyond repair); 0 for a whole copy. The caller
 * tells the user instead of plain success when it is above 0. */
int CLIPPRA_GetLostFrames(CLIPPRA_HANDLE hHandle, int *pnFrames);
/* From any thread: makes a running clip or merge on this handle return CLIPPRA_ERR_STOPPED soon.
 * With nothing running it does nothing (it does not stop the next call). */
int CLIPPRA_Stop(CLIPPRA_HANDLE hHandle);

#ifdef __cplusplus
}
#endif

#endif
