// The codes that the configuration stores and the play windows, the playlist and the dialogs use:
// plain enums with no toolkit or engine type, so that the configuration needs no other area's header.
// The records built on them are in playback/PlayerTypes.h and config/ConfigTypes.h.
#pragma once

// What a playlist entry or an open request holds.
enum MediaType
{
    MEDIA_TYPE_UNKNOWN = 0,   // unplayable, or not classified yet
    MEDIA_TYPE_FILE = 1,
    MEDIA_TYPE_STREAM = 2,
};

// How a network stream is carried; a port is given only for HTTP.
enum TransmitMode
{
    TRANSMIT_MODE_TCP = 0,
    TRANSMIT_MODE_UDP = 1,
    TRANSMIT_MODE_HTTP = 2,
};

// Capture settings shared by the configuration, the settings dialog and the play windows.
enum CapturePicType
{
    CAPTURE_PIC_BMP = 0,
    CAPTURE_PIC_JPEG = 1,
};
enum ConCapMode
{
    CONCAP_MODE_BY_TIME = 0,     // every gap seconds of stream time
    CONCAP_MODE_BY_FRAME = 1,    // every gap-th frame
};
