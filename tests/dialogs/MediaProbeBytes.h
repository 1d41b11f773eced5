// Builders of the small byte layouts the media-header probe reads: the recorders' headers and
// block stream, program and transport stream units with the recorders' private descriptors, AVI
// header lists, MP4 box trees and Matroska element trees. Used by the probe's test and by the fuzzer's seed maker, so both
// start from the same shapes. Nothing here checks anything: a builder writes what it is told,
// wrong lengths included.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace probebytes {

using Bytes = std::vector<uint8_t>;

inline void Append(Bytes &b, const Bytes &more) { b.insert(b.end(), more.begin(), more.end()); }
inline void Append(Bytes &b, std::initializer_list<uint8_t> more) { b.insert(b.end(), more); }
inline void Str(Bytes &b, const char *sz) { b.insert(b.end(), sz, sz + std::strlen(sz)); }
inline void Le16(Bytes &b, uint32_t v) { Append(b, {uint8_t(v), uint8_t(v >> 8)}); }
inline void Le32(Bytes &b, uint32_t v) { Append(b, {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); }
inline void Be16(Bytes &b, uint32_t v) { Append(b, {uint8_t(v >> 8), uint8_t(v)}); }
inline void Be32(Bytes &b, uint32_t v) { Append(b, {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}); }
inline void Be64(Bytes &b, uint64_t v) { Be32(b, uint32_t(v >> 32)); Be32(b, uint32_t(v)); }
inline Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes b;
    for (const Bytes &p : parts)
        Append(b, p);
    return b;
}
// b grown to at least nSize bytes with nFill.
inline Bytes Padded(Bytes b, size_t nSize, uint8_t nFill = 0)
{
    if (b.size() < nSize)
        b.resize(nSize, nFill);
    return b;
}
// A payload of nSize bytes that starts with the given bytes.
inline Bytes Payload(size_t nSize, std::initializer_list<uint8_t> head = {})
{
    Bytes b(head);
    b.resize(nSize, 0x5A);
    return b;
}

// ---- the recorders' formats (little-endian) ----

inline Bytes MediaHeader(uint16_t nSystem, uint16_t nVideo, uint16_t nAudio, uint8_t nChannels, uint8_t nBits,
                         uint32_t nRate, uint32_t nBitRate)
{
    Bytes b;
    Str(b, "IMZQ");
    Le32(b, 0x01020304);   // not the probe's
    Le16(b, nSystem);
    Le16(b, nVideo);
    Le16(b, nAudio);
    Append(b, {nChannels, nBits});
    Le32(b, nRate);
    Le32(b, nBitRate);
    Str(b, "LMVW");
    b.resize(40, 0xEE);
    return b;
}

// An older header: the 16-bit channel and bit fields at 20 and 22, the rate at 24, the audio code at 32.
inline Bytes OldHeader(const char *szMagic, uint16_t nChannels, uint16_t nBits, uint32_t nRate, uint32_t nAudioCode)
{
    Bytes b;
    Str(b, szMagic);
    b.resize(20, 0x11);
    Le16(b, nChannels);
    Le16(b, nBits);
    Le32(b, nRate);
    Le32(b, 0x22222222);
    Le32(b, nAudioCode);
    Le32(b, 0x33333333);
    return b;
}

constexpr uint32_t kGroupVideo = 0x1000, kGroupAudio = 0x1001;

// A 48-byte group header; nCountField is 0x1000 plus the number of blocks.
inline Bytes Group(uint32_t nKind, uint32_t nCountField, uint16_t nWidth = 352, uint16_t nHeight = 288,
                   uint32_t nFormat = 0x1001, uint32_t nMark = 1)
{
    Bytes b;
    Le32(b, nMark);
    Le32(b, 0);
    Le32(b, 0);
    Le32(b, nKind);
    Le32(b, nCountField);
    Le16(b, nWidth);
    Le16(b, nHeight);
    Le32(b, nFormat);
    b.resize(48, 0);
    return b;
}

// A 20-byte block header and its payload; nSizeField defaults to the payload's size.
inline Bytes Block(uint16_t nType, const Bytes &payload, int64_t nSizeField = -1)
{
    Bytes b;
    Le16(b, nType);
    b.resize(16, 0);
    Le32(b, nSizeField < 0 ? uint32_t(payload.size()) : uint32_t(nSizeField));
    Append(b, payload);
    return b;
}

// A video group of one picture block and an audio group of one sound block.
inline Bytes VideoGroup(std::initializer_list<uint8_t> head, uint16_t nType = 0x1003, uint16_t nWidth = 352,
                        uint16_t nHeight = 288)
{
    return Cat({Group(kGroupVideo, 0x1001, nWidth, nHeight), Block(nType, Payload(600, head))});
}
inline Bytes AudioGroup(size_t nPayload, uint16_t nType = 0x1001)
{
    return Cat({Group(kGroupAudio, 0x1001), Block(nType, Payload(nPayload))});
}

// ---- MPEG (big-endian) ----

// The recorders' mark (tag 0x40, 14 bytes, or 0x41, 18 bytes, with "QZ" first).
inline Bytes DescMark(uint8_t nTag = 0x40, const char *szMark = "QZ", int nLength = -1)
{
    const uint8_t nLen = uint8_t(nLength >= 0 ? nLength : (nTag == 0x41 ? 18 : 14));
    Bytes b = {nTag, nLen};
    Str(b, szMark);
    b.resize(2 + nLen, 0);
    return b;
}
// The audio descriptor 0x43: channels in byte 4 bit 0, the rates as 16 + 6 bits.
inline Bytes DescAudio(int nChannels, uint32_t nRate, uint32_t nBitRate, int nLength = 10)
{
    Bytes b = {0x43, uint8_t(nLength), 0, 0, uint8_t(nChannels - 1)};
    Be16(b, nRate >> 6);
    b.push_back(uint8_t((nRate & 0x3F) << 2));
    Be16(b, nBitRate >> 6);
    b.push_back(uint8_t((nBitRate & 0x3F) << 2));
    b.push_back(0);
    b.resize(size_t(2 + nLength), 0);
    return b;
}
inline Bytes Desc(uint8_t nTag, uint8_t nLen)
{
    Bytes b = {nTag, nLen};
    b.resize(2 + nLen, 0x77);
    return b;
}

struct EsEntry
{
    uint8_t nType;
    uint16_t nPidOrId;
    Bytes desc;
};

// An MPEG-2 pack header (byte 4 starts 01; byte 13 is five ones and the stuffing length).
inline Bytes PackHeader(int nStuffing = 0, bool bMpeg1 = false)
{
    Bytes b = {0x00, 0x00, 0x01, 0xBA, uint8_t(bMpeg1 ? 0x21 : 0x44), 0, 0x04, 0, 0x04, 0x01, 0x01, 0x86, 0xA3,
               uint8_t(0xF8 | nStuffing)};
    b.resize(b.size() + size_t(nStuffing), 0xFF);
    return b;
}
inline Bytes SystemHeader(uint8_t nByte11 = 0x7F)
{
    return {0x00, 0x00, 0x01, 0xBB, 0x00, 0x0C, 0x80, 0xC3, 0x51, 0x04, 0xE1, nByte11,
            0xE0, 0xE0, 0xE8, 0xC0, 0xC0, 0x20};
}
// A program stream map; nLengthField < 0 fills in the true length.
inline Bytes StreamMap(const Bytes &progDesc, const std::vector<EsEntry> &entries, int nLengthField = -1)
{
    Bytes es;
    for (const EsEntry &e : entries) {
        Append(es, {e.nType, uint8_t(e.nPidOrId)});
        Be16(es, uint32_t(e.desc.size()));
        Append(es, e.desc);
    }
    Bytes b = {0x00, 0x00, 0x01, 0xBC, 0, 0, 0xE0, 0xFF};
    Be16(b, uint32_t(progDesc.size()));
    Append(b, progDesc);
    Be16(b, uint32_t(es.size()));
    Append(b, es);
    Append(b, {0xDE, 0xAD, 0xBE, 0xEF});   // CRC, not checked
    const uint32_t nField = nLengthField >= 0 ? uint32_t(nLengthField) : uint32_t(b.size() - 6);
    b[4] = uint8_t(nField >> 8);
    b[5] = uint8_t(nField);
    return b;
}
inline Bytes Pes(uint8_t nId, size_t nBody)
{
    Bytes b = {0x00, 0x00, 0x01, nId};
    Be16(b, uint32_t(nBody));
    Append(b, Payload(nBody, {0x80, 0x00, 0x00}));
    return b;
}
// Pack, system header, map, then PES packets up to at least 1024 bytes.
inline Bytes ProgramStream(const Bytes &progDesc, const std::vector<EsEntry> &entries)
{
    Bytes b = Cat({PackHeader(), SystemHeader(), StreamMap(progDesc, entries)});
    while (b.size() < 1100)
        Append(b, Cat({PackHeader(), Pes(0xE0, 200)}));
    return b;
}

// A transport packet of 188 bytes, stuffed with 0xFF. nControl 3 puts an adaptation field of
// nAdaptLength bytes in front of the payload.
inline Bytes TsPacket(uint16_t nPid, bool bUnitStart, const Bytes &payload, int nControl = 1, int nAdaptLength = 0)
{
    Bytes b = {0x47, uint8_t((bUnitStart ? 0x40 : 0) | ((nPid >> 8) & 0x1F)), uint8_t(nPid), uint8_t(0x10 * nControl)};
    if (nControl == 3) {
        b.push_back(uint8_t(nAdaptLength));
        if (nAdaptLength > 0) {
            b.push_back(0x00);
            b.resize(b.size() + size_t(nAdaptLength - 1), 0xFF);
        }
    }
    Append(b, payload);
    b.resize(188, 0xFF);
    return b;
}
// A section behind a pointer field of nPointer stuffing bytes.
inline Bytes WithPointer(const Bytes &section, uint8_t nPointer = 0)
{
    Bytes b = {nPointer};
    b.resize(1 + nPointer, 0xFF);
    Append(b, section);
    return b;
}
inline Bytes PatSection(const std::vector<std::pair<uint16_t, uint16_t>> &programs, uint8_t nSection = 0,
                        uint8_t nLast = 0)
{
    Bytes body;
    for (const auto &[nProgram, nPid] : programs) {
        Be16(body, nProgram);
        Be16(body, 0xE000 | nPid);
    }
    const uint32_t nLength = uint32_t(5 + body.size() + 4);
    Bytes b = {0x00, uint8_t(0xB0 | (nLength >> 8)), uint8_t(nLength), 0x00, 0x01, 0xC1, nSection, nLast};
    Append(b, body);
    Append(b, {0x11, 0x22, 0x33, 0x44});
    return b;
}
inline Bytes PmtSection(uint16_t nProgram, const Bytes &progDesc, const std::vector<EsEntry> &entries,
                        uint8_t nSection = 0, uint8_t nLast = 0)
{
    Bytes body;
    for (const EsEntry &e : entries) {
        body.push_back(e.nType);
        Be16(body, 0xE000 | e.nPidOrId);
        Be16(body, 0xF000 | uint32_t(e.desc.size()));
        Append(body, e.desc);
    }
    const uint32_t nLength = uint32_t(9 + progDesc.size() + body.size() + 4);
    Bytes b = {0x02, uint8_t(0xB0 | (nLength >> 8)), uint8_t(nLength)};
    Be16(b, nProgram);
    Append(b, {0xC1, nSection, nLast, 0xE1, 0x00});
    Be16(b, 0xF000 | uint32_t(progDesc.size()));
    Append(b, progDesc);
    Append(b, body);
    Append(b, {0x11, 0x22, 0x33, 0x44});
    return b;
}
constexpr uint16_t kPmtPid = 0x100;
// PAT, PMT, then media packets up to at least 1024 bytes.
inline Bytes TransportStream(const Bytes &progDesc, const std::vector<EsEntry> &entries)
{
    Bytes b = Cat({TsPacket(0, true, WithPointer(PatSection({{1, kPmtPid}}))),
                   TsPacket(kPmtPid, true, WithPointer(PmtSection(1, progDesc, entries)))});
    while (b.size() < 1200)
        Append(b, TsPacket(0x101, false, Payload(184)));
    return b;
}

// ---- AVI (little-endian) ----

inline Bytes Chunk(const char *szId, const Bytes &body, int64_t nSizeField = -1)
{
    Bytes b;
    Str(b, szId);
    Le32(b, nSizeField < 0 ? uint32_t(body.size()) : uint32_t(nSizeField));
    Append(b, body);
    return b;
}
inline Bytes List(const char *szType, const Bytes &body, int64_t nSizeField = -1)
{
    Bytes inner;
    Str(inner, szType);
    Append(inner, body);
    return Chunk("LIST", inner, nSizeField);
}
// The 56-byte stream header: fccType, fccHandler, scale at 20 and rate at 24 of the header.
inline Bytes StreamHeader(const char *szType, uint32_t nHandler, uint32_t nScale, uint32_t nRate)
{
    Bytes b;
    Str(b, szType);
    Le32(b, nHandler);
    b.resize(20, 0);
    Le32(b, nScale);
    Le32(b, nRate);
    b.resize(56, 0);
    return Chunk("strh", b);
}
inline Bytes BitmapInfo(uint32_t nCompression)
{
    Bytes b;
    Le32(b, 40);
    Le32(b, 320);
    Le32(b, 240);
    Le16(b, 1);
    Le16(b, 24);
    Le32(b, nCompression);
    b.resize(40, 0);
    return b;
}
inline Bytes WaveFormat(uint16_t nTag, uint16_t nChannels, uint32_t nRate, uint32_t nByteRate, uint16_t nBits,
                        size_t nSize = 18)
{
    Bytes b;
    Le16(b, nTag);
    Le16(b, nChannels);
    Le32(b, nRate);
    Le32(b, nByteRate);
    Le16(b, uint32_t(nChannels * nBits / 8));
    Le16(b, nBits);
    b.resize(nSize, 0);
    return b;
}
inline uint32_t Tag(const char *sz)
{
    return uint32_t(uint8_t(sz[0])) | uint32_t(uint8_t(sz[1])) << 8 | uint32_t(uint8_t(sz[2])) << 16
        | uint32_t(uint8_t(sz[3])) << 24;
}
inline Bytes VideoStrl(uint32_t nHandler, uint32_t nScale = 1, uint32_t nRate = 25)
{
    return List("strl", Cat({StreamHeader("vids", nHandler, nScale, nRate), Chunk("strf", BitmapInfo(nHandler))}));
}
inline Bytes AudioStrl(const Bytes &wave)
{
    return List("strl", Cat({StreamHeader("auds", 0, 1, 8000), Chunk("strf", wave)}));
}
inline Bytes MainHeader(uint32_t nStreams)
{
    Bytes b;
    Le32(b, 40000);
    b.resize(24, 0);
    Le32(b, nStreams);
    b.resize(56, 0);
    return Chunk("avih", b);
}
// RIFF AVI with the header list of the given streams and a movi list that brings it to 1200 bytes.
inline Bytes Avi(const std::vector<Bytes> &strls, int64_t nStreams = -1)
{
    Bytes hdrl = MainHeader(nStreams < 0 ? uint32_t(strls.size()) : uint32_t(nStreams));
    for (const Bytes &s : strls)
        Append(hdrl, s);
    Bytes body = List("hdrl", hdrl);
    Append(body, List("movi", Chunk("00dc", Payload(body.size() < 1150 ? 1150 - body.size() : 16))));
    Bytes b;
    Str(b, "RIFF");
    Le32(b, uint32_t(body.size() + 4));
    Str(b, "AVI ");
    Append(b, body);
    return b;
}

// ---- MP4 (big-endian) ----

inline Bytes Box(const char *szType, const Bytes &body, int64_t nSizeField = -1)
{
    Bytes b;
    Be32(b, nSizeField < 0 ? uint32_t(8 + body.size()) : uint32_t(nSizeField));
    Str(b, szType);
    Append(b, body);
    return b;
}
// A box with a 64-bit size; nLargeSize < 0 fills in the true one.
inline Bytes Box64(const char *szType, const Bytes &body, int64_t nLargeSize = -1)
{
    Bytes b;
    Be32(b, 1);
    Str(b, szType);
    Be64(b, nLargeSize < 0 ? uint64_t(16 + body.size()) : uint64_t(nLargeSize));
    Append(b, body);
    return b;
}
inline Bytes Stsd(const std::vector<std::string> &formats, int64_t nCount = -1)
{
    Bytes b = {0, 0, 0, 0};
    Be32(b, nCount < 0 ? uint32_t(formats.size()) : uint32_t(nCount));
    for (const std::string &f : formats) {
        Bytes entry(6, 0);
        Be16(entry, 1);   // data reference index
        entry.resize(entry.size() + 20, 0);
        Append(b, Box(f.c_str(), entry));
    }
    return Box("stsd", b);
}
inline Bytes Trak(const Bytes &stsd)
{
    const Bytes stbl = Box("stbl", Cat({stsd, Box("stts", Bytes(8, 0)), Box("stsz", Bytes(12, 0))}));
    const Bytes minf = Box("minf", Cat({Box("vmhd", Bytes(12, 0)), Box("dinf", Bytes(4, 0)), stbl}));
    const Bytes mdia = Box("mdia", Cat({Box("mdhd", Bytes(24, 0)), Box("hdlr", Bytes(25, 0)), minf}));
    return Box("trak", Cat({Box("tkhd", Bytes(84, 0)), mdia}));
}
inline Bytes Ftyp()
{
    Bytes b;
    Str(b, "isom");
    Be32(b, 0x200);
    Str(b, "isomiso2avc1mp41");
    return Box("ftyp", b);
}
// ftyp, moov of the given tracks, and an mdat.
inline Bytes Mp4(const std::vector<Bytes> &traks)
{
    Bytes moov = Box("mvhd", Bytes(100, 0));
    for (const Bytes &t : traks)
        Append(moov, t);
    return Cat({Ftyp(), Box("moov", moov), Box("mdat", Payload(64))});
}

// ---- Matroska (EBML, big-endian) ----

constexpr int64_t kMkvUnknownSize = -2;
constexpr uint32_t kMkvEbml = 0x1A45DFA3, kMkvDocType = 0x4282, kMkvSegment = 0x18538067, kMkvSeekHead = 0x114D9B74,
                   kMkvInfo = 0x1549A966, kMkvTracks = 0x1654AE6B, kMkvTrackEntry = 0xAE, kMkvTrackNumber = 0xD7,
                   kMkvTrackType = 0x83, kMkvCodecId = 0x86, kMkvCluster = 0x1F43B675, kMkvVoid = 0xEC;

// An element: its ID as written (one to four bytes), its size in nSizeLen bytes (1 to 8), then the
// body. nSizeField < 0 writes the true size, kMkvUnknownSize the all-ones "unknown" size.
inline Bytes MkvElement(uint32_t nId, const Bytes &body, int64_t nSizeField = -1, int nSizeLen = 8)
{
    Bytes b;
    for (int nShift = 24; nShift >= 0; nShift -= 8) {
        if (nId >> nShift || nShift == 0)
            b.push_back(uint8_t(nId >> nShift));
    }
    const uint64_t nMask = (uint64_t(1) << (7 * nSizeLen)) - 1;
    const uint64_t nSize = nSizeField == kMkvUnknownSize ? nMask : nSizeField < 0 ? body.size() : uint64_t(nSizeField);
    const uint64_t nCoded = (uint64_t(1) << (7 * nSizeLen)) | (nSize & nMask);
    for (int i = nSizeLen - 1; i >= 0; --i)
        b.push_back(uint8_t(nCoded >> (8 * i)));
    Append(b, body);
    return b;
}
inline Bytes MkvString(uint32_t nId, const char *sz, int nSizeLen = 1)
{
    Bytes body;
    Str(body, sz);
    return MkvElement(nId, body, -1, nSizeLen);
}
inline Bytes MkvUnsigned(uint32_t nId, uint64_t v, int nBytes = 1)
{
    Bytes body;
    for (int i = nBytes - 1; i >= 0; --i)
        body.push_back(uint8_t(v >> (8 * i)));
    return MkvElement(nId, body, -1, 1);
}
inline Bytes MkvHeader(const char *szDocType = "matroska")
{
    return MkvElement(kMkvEbml, Cat({MkvUnsigned(0x4286, 1), MkvUnsigned(0x42F7, 1), MkvUnsigned(0x42F2, 4),
                                     MkvUnsigned(0x42F3, 8), MkvString(kMkvDocType, szDocType),
                                     MkvUnsigned(0x4287, 4), MkvUnsigned(0x4285, 2)}));
}
// A track entry: number, type (1 video, 2 sound) and codec ID.
inline Bytes MkvTrack(uint64_t nNumber, uint64_t nType, const char *szCodec)
{
    return MkvElement(kMkvTrackEntry,
                      Cat({MkvUnsigned(kMkvTrackNumber, nNumber), MkvUnsigned(kMkvTrackType, nType), MkvString(kMkvCodecId, szCodec)}));
}
// The header, then a segment of a seek head, a void, the info, the tracks and one cluster, as a
// muxer writes them; nSegmentSize as in MkvElement (a live recording's is unknown).
inline Bytes Mkv(const std::vector<Bytes> &tracks, int64_t nSegmentSize = -1)
{
    Bytes entries;
    for (const Bytes &t : tracks)
        Append(entries, t);
    const Bytes segment = Cat({MkvElement(kMkvSeekHead, Payload(40)), MkvElement(kMkvVoid, Bytes(20, 0), -1, 1),
                               MkvElement(kMkvInfo, Payload(30)), MkvElement(kMkvTracks, entries),
                               MkvElement(kMkvCluster, Payload(200))});
    return Cat({MkvHeader(), MkvElement(kMkvSegment, segment, nSegmentSize)});
}

} // namespace probebytes
