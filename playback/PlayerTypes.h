// The records and codes that the play windows, the grid, the playlist and the dialogs hand each
// other; the codes the configuration stores as well are in common/SharedTypes.h. The records travel
// through QVariant and queued signals, so each is a registered metatype (RegisterPlayerTypes, once,
// before the first connection that carries one).
#pragma once

#include "common/SharedTypes.h"
#include "playback/CPlayHelper.h"

#include <QImage>
#include <QMap>
#include <QMetaType>
#include <QString>

#include <cstdint>

// State of one play window.
enum PlayState
{
    PLAY_STATE_IDLE = 0,
    PLAY_STATE_PLAYING = 1,
    PLAY_STATE_PAUSED = 2,
    PLAY_STATE_STOPPED = 3,
    PLAY_STATE_OPENED = 4,    // opened, not played yet
};

// What a play window shows.
enum SourceType
{
    SOURCE_TYPE_NONE = 0,
    SOURCE_TYPE_FILE = 1,
    SOURCE_TYPE_STREAM = 2,
};

// The play-end policy.
enum PlayMode
{
    PLAY_MODE_SINGLE = 1,
    PLAY_MODE_LIST = 2,
    PLAY_MODE_LOOP_SINGLE = 3,
    PLAY_MODE_LOOP_LIST = 4,
};

// Stay-on-top mode.
enum TopMode
{
    TOP_MODE_NEVER = 0,
    TOP_MODE_PLAYING = 1,
    TOP_MODE_ALWAYS = 2,
};

// A request to open something in a play window.
struct OpenInfo
{
    int MediaType = MEDIA_TYPE_UNKNOWN;
    QString FilePath;           // path, or the URL of a stream
    bool IsEncrypt = false;
    QString DecryptKey;
    bool EncryptChecked = false;
    int TransmitMode = TRANSMIT_MODE_TCP;
    int Port = 0;
};

// What the thumbnail thread learnt about a playlist entry (and what the entry keeps).
struct Item_FileInfo
{
    int MediaType = MEDIA_TYPE_UNKNOWN;
    QString FilePath;
    int TransmitMode = TRANSMIT_MODE_TCP;
    int Port = 0;
    bool IsEncrypt = false;
    bool EncryptChecked = false;
    quint64 FileSize = 0;
    QString DecryptKey;
    bool Invalid = false;
    QImage Thumbnail;
};

// The watermark of the picture a window shows, as the window stores it at the start of its
// 64-byte buffer (the rest stays zero). Field offsets are those of the stored bytes.
#pragma pack(push, 1)
struct WATERMARK_INFO
{
    uint32_t dwPackedTime;     // 0: no watermark. Bits 31-26 year - 2000, 25-22 month, 21-17 day,
                               // 16-12 hour, 11-6 minute, 5-0 second
    uint32_t dwSerialNumber;
    uint8_t byMacAddr[6];
    uint8_t byDeviceType;
    uint8_t byDeviceInfo;
    uint8_t byChannel;
};
#pragma pack(pop)
static_assert(sizeof(WATERMARK_INFO) == 17, "the watermark record is 17 bytes");
constexpr int kWatermarkBufSize = 64;

// The selected window's video, for the file-information dialog.
struct VIDEO_INFO
{
    QString strFilePath;
    int nFrameRate = 0;
    int nWidth = 0;
    int nHeight = 0;
};

// Played and total seconds of one file; zeros clear a file's progress.
struct PLAY_PROGRESS_INFO
{
    quint32 nPlayedTime = 0;
    quint32 nTotalTime = 0;
};
using PlayProgressMap = QMap<QString, PLAY_PROGRESS_INFO>;

// One play window in synchronous play. Its start and end are whole seconds since
// 0001-01-01 00:00:00 of its recording's first and last frame.
struct SyncWndInfo
{
    int nSubWndIndex = -1;
    int lPort = -1;
    QString strFilePath;
    FileTimeRange stRange{};
    qint64 nStartSeconds = 0;
    qint64 nEndSeconds = 0;
};

Q_DECLARE_METATYPE(OpenInfo)
Q_DECLARE_METATYPE(Item_FileInfo)
Q_DECLARE_METATYPE(WATERMARK_INFO)
Q_DECLARE_METATYPE(VIDEO_INFO)
Q_DECLARE_METATYPE(PLAY_PROGRESS_INFO)

// Registers the records above with the meta-object system; safe to call more than once.
void RegisterPlayerTypes();
