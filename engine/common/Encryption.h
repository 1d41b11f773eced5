// Encrypted recordings: MP4 Common Encryption ("cenc", AES-128-CTR) exactly as libavformat's MP4
// muxer writes it and its MOV demuxer reads it.
//
// The key block is 16 bytes: the user's key (1 to 16 characters; the program takes its GB18030 bytes,
// at most 16) zero-padded. The block itself is the AES key. The file's key ID is not chosen freely:
// it is derived from the block (DeriveKeyId), so a reader that holds a block can tell before
// decrypting whether it is the file's key, and refuse a wrong key instead of showing garbage.
//
// Key ID = the first 16 bytes of SHA-256 over the 24 bytes "lumivue-cenc-key-id-v1\0\0" followed
// by the 16-byte block. Changing the label makes every existing encrypted recording unplayable.
//
// Keys and blocks are never logged; callers wipe their copies with WipeBytes as soon as they are done.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

struct AVPacket;

namespace lumivue {

constexpr int kKeyBlockSize = 16;
using KeyBlock = std::array<uint8_t, kKeyBlockSize>;
using KeyId = std::array<uint8_t, kKeyBlockSize>;

// Overwrites the bytes in a way the compiler does not drop as a dead store.
void WipeBytes(void *p, size_t n);

KeyId DeriveKeyId(const KeyBlock &block);

// The key ID of the encryption info libavformat attaches to a packet it read without a
// decryption key; false for a packet that is not encrypted.
bool PacketKeyId(const AVPacket *pPkt, KeyId *pKeyId);

enum class EncryptionProbe
{
    Clear,          // readable, no encrypted sample
    Encrypted,      // cenc-encrypted; the key ID was read
    Unreadable,     // missing, not a container we read, or damaged before the first sample
};

// Whether the file is cenc-encrypted and, if so, its default key ID (from the first encrypted
// sample's encryption info, which repeats the track's 'tenc' default). Only the container header and
// the first samples are read: fast enough to run before every open. Formats other than
// MP4/MOV carry no cenc and are Clear when they open.
EncryptionProbe ProbeEncryption(const std::string &strPathUtf8, KeyId *pKeyId);

// The lowercase hex form libavformat's key options take. The caller wipes the result.
std::string KeyToHex(const uint8_t *p, size_t n);

} // namespace lumivue
