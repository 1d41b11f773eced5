// The persisted settings and the saved playlist, as the main window holds them and the
// configuration file stores them. Each field bears the name of the element that stores it.
#pragma once

#include "common/SharedTypes.h"

#include <QList>
#include <QMap>
#include <QString>

#include <array>

// The language of the user interface.
enum LanguageType
{
    LANGUAGE_TYPE_CHINESE = 1,   // Simplified Chinese
    LANGUAGE_TYPE_ENGLISH = 2,
};

// The seventeen hot keys, in the order of the settings dialog's table, of the elements in the
// file and of the main window's dispatch (the first matching key wins).
enum HotKeyIndex
{
    HOTKEY_OPEN_FILES = 0,
    HOTKEY_OPEN_FOLDER,
    HOTKEY_OPEN_URL,
    HOTKEY_PLAY_OR_PAUSE,
    HOTKEY_STOP,
    HOTKEY_FRAME_FORWARD,
    HOTKEY_FRAME_BACKWARD,
    HOTKEY_FAST,
    HOTKEY_SLOW,
    HOTKEY_RESTORE_SPEED,
    HOTKEY_VOLUME_UP,
    HOTKEY_VOLUME_DOWN,
    HOTKEY_GOTO_BEGIN,
    HOTKEY_GOTO_END,
    HOTKEY_CAP_PIC,
    HOTKEY_FULL_SCREEN,
    HOTKEY_EXIT,
    HOTKEY_COUNT
};

// A hot key is the toolkit's key code plus these modifier bits (Qt's own); 0 is no hot key.
constexpr int kHotKeyShift = 0x02000000;
constexpr int kHotKeyCtrl = 0x04000000;
constexpr int kHotKeyAlt = 0x08000000;

using HotKeyArray = std::array<int, HOTKEY_COUNT>;

// Ctrl+O, Ctrl+D, Ctrl+U, Space, Ctrl+S, Right, Left, Ctrl+Right, Ctrl+Left, Ctrl+R, Up, Down,
// Ctrl+K, Ctrl+J, F11, Ctrl+F, Ctrl+W (Qt key codes, so that the settings dialog's reset and a
// fresh configuration agree).
constexpr HotKeyArray kDefaultHotKeys = {
    kHotKeyCtrl + 0x4F, kHotKeyCtrl + 0x44, kHotKeyCtrl + 0x55, 0x20,
    kHotKeyCtrl + 0x53, 0x01000014, 0x01000012, kHotKeyCtrl + 0x01000014,
    kHotKeyCtrl + 0x01000012, kHotKeyCtrl + 0x52, 0x01000013, 0x01000015,
    kHotKeyCtrl + 0x4B, kHotKeyCtrl + 0x4A, 0x0100003A, kHotKeyCtrl + 0x46,
    kHotKeyCtrl + 0x57,
};

// The element name of each hot key, in HotKeyIndex order.
extern const std::array<const char *, HOTKEY_COUNT> kHotKeyElementNames;

// Ranges the capture settings must hold; a stored value outside them is not taken.
constexpr int kConCapGapMin = 1;
constexpr int kConCapGapMax = 99999;   // the settings dialog's bound too: what is stored is what it shows
constexpr int kMaxConCapPicNumMin = 1;
constexpr int kMaxConCapPicNumMax = 200;

// One saved playlist entry. A new record holds 0, false and empty strings.
struct CONFIG_ITEM_INFO
{
    int MediaType = MEDIA_TYPE_UNKNOWN;
    QString FilePath;          // path or URL; also the map key
    bool IsEncrypt = false;
    QString DecryptKey;        // the plain key in memory; only the file holds it protected
    int TransmitMode = TRANSMIT_MODE_TCP;
    int Port = 0;              // port of an HTTP stream
    int FilePlayProgress = 0;  // played seconds to resume from; 0 for none

    bool operator==(const CONFIG_ITEM_INFO &) const = default;
};

// Keyed by FilePath; QString's operator< compares UTF-16 code units, which is the order the
// entries are written in.
using ConfigItemMap = QMap<QString, CONFIG_ITEM_INFO>;

// The persisted settings. The member initialisers are the defaults except CapPicFolder (the
// application's screenshot folder, set by SetDefaultConfigInfo) and Language (see
// SystemLanguageType for a missing file).
struct CONFIG_INFO
{
    int Language = LANGUAGE_TYPE_ENGLISH;
    bool ExitKeepPlaylistFiles = true;
    bool KeepPlayProgress = false;
    bool AutoAddSimilarFileName = false;
    HotKeyArray HotKeys = kDefaultHotKeys;
    QString CapPicFolder;
    int CapPicSaveType = CAPTURE_PIC_JPEG;
    int ConCapPicMode = CONCAP_MODE_BY_TIME;
    int ConCapPicGap = 1;
    int MaxConCapPicNum = 100;
    ConfigItemMap PlaylistFiles;

    // Protected texts of the file that did not open (the key file is missing, unreadable or
    // another one). They are written back exactly as read, so that the key file's return brings
    // them back: a saved entry's key, by the entry's path, where the entry has no key now; and the
    // whole entries whose path or URL itself is protected, with every field as stored.
    QMap<QString, QString> KeptDecryptKeys;
    QList<CONFIG_ITEM_INFO> KeptItems;

    bool operator==(const CONFIG_INFO &) const = default;
};
