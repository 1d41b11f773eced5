// Writes an encrypted recording from a clear one: the streams are copied (no re-encode) into an
// MP4 with Common Encryption (cenc, AES-128-CTR) under the given key block and the key ID derived
// from it (engine/common/Encryption.h). The lumivue-encrypt tool is a thin command line over this,
// and the tests call it in-process to make their encrypted fixtures.
#pragma once

#include "engine/common/Encryption.h"

#include <string>

namespace lumivue {

enum class EncryptStatus
{
    Ok = 0,
    BadKey,             // empty, longer than 16 characters, or not convertible
    InputUnreadable,    // missing, unreadable, or not a media file
    InputUnsupported,   // a stream or format MP4 encryption cannot carry
    InputEncrypted,     // already encrypted
    SamePath,           // the output would overwrite the input
    OutputFailed,       // the output could not be written completely (nothing is left behind)
};

// The key block for a key typed as text (UTF-8): 1 to 16 characters whose GB18030 bytes (the
// program's byte form of a key) fit 16, zero-padded. A longer key is refused, as the player
// refuses it.
EncryptStatus KeyBlockFromText(const std::string &strKeyUtf8, KeyBlock *pBlock, std::string *pstrErr);

// Remuxes strIn into an encrypted MP4 at strOut. Every video and audio stream is encrypted; the
// input's metadata (creation_time: the recording's wall clock) is kept. On any failure strOut is
// removed and *pstrErr says why, naming no key.
EncryptStatus EncryptRecording(const std::string &strIn, const std::string &strOut, const KeyBlock &block,
                               std::string *pstrErr);

} // namespace lumivue
