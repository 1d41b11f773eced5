// Seeds of the media-header probe's fuzzer that no recording holds: the recorders' older headers
// and block stream, program and transport streams with the recorders' private descriptors, and
// AVI, MP4 and Matroska header layouts (run.sh adds the recordings and media headers of fuzz_make_seeds).
//
//   fuzz_media_probe_seeds DIR
#include "tests/dialogs/MediaProbeBytes.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>

using namespace probebytes;

namespace {

// Succeeds only if all bytes were accepted and the close worked. The data sits in a stdio buffer,
// so a full disk may show up only when fclose flushes it.
bool WriteSeed(const std::string &strDir, const char *szName, const Bytes &b)
{
    const std::string strPath = strDir + "/" + szName;
    FILE *pFile = std::fopen(strPath.c_str(), "wb");
    if (!pFile)
        return false;
    const bool bOk = std::fwrite(b.data(), 1, b.size(), pFile) == b.size();
    // fclose stands first in the && so that the file is closed after a short write too.
    return std::fclose(pFile) == 0 && bOk;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fputs("usage: fuzz_media_probe_seeds DIR\n", stderr);
        return 1;
    }
    const std::string strDir = argv[1];
    // The result is ignored because the folder may already exist. Only the last path component is
    // created; if its parent is missing, the first WriteSeed fails and ends the run.
    mkdir(strDir.c_str(), 0755);
    const Bytes h264 = VideoGroup({0x00, 0x00, 0x00, 0x01});
    const Bytes aacMark = DescAudio(2, 44100, 64000);
    // The same two streams are described twice, H.264 video (type 0x1B) and AAC audio (type 0x0F).
    // The program stream names them by stream ID, 0xE0 and 0xC0, the transport stream by PID,
    // 0x101 and 0x102. Only the audio entry carries a descriptor.
    const std::vector<EsEntry> ps = {{0x1B, 0xE0, {}}, {0x0F, 0xC0, aacMark}};
    const std::vector<EsEntry> ts = {{0x1B, 0x101, {}}, {0x0F, 0x102, aacMark}};
    // Each name becomes a file name in DIR, so it must be unique: WriteSeed opens with "wb", and a
    // repeated name would silently replace the earlier seed. The whole table is built in memory
    // before the first file is written.
    const struct
    {
        const char *szName;
        Bytes data;
    } kSeeds[] = {
        {"media-header", Padded(MediaHeader(3, 0x100, 0x2001, 1, 16, 16000, 32000), 2048)},
        {"4HZQ", Padded(OldHeader("4HZQ", 1, 16, 16000, 0x1011), 2048)},
        {"4MZQ", Padded(OldHeader("4MZQ", 1, 16, 8000, 0x1014), 2048)},
        {"2MXQ", Padded(OldHeader("2MXQ", 1, 8, 8000, 0x7110), 2048)},
        {"4MXQ", Padded(OldHeader("4MXQ", 1, 8, 8000, 0x7111), 2048)},
        {"blocks-h264-g711", Padded(Cat({h264, AudioGroup(640), h264}), 2048)},
        {"blocks-mjpeg-g722", Padded(Cat({VideoGroup({0xFF, 0xD8, 0xFF, 0xFE}, 0x1005), AudioGroup(80, 0x1002)}), 2048)},
        {"blocks-resync", Padded(Cat({Group(kGroupVideo, 0x1001, 95, 288), h264, AudioGroup(640)}), 2048)},
        {"ps-descriptors", ProgramStream(DescMark(), ps)},
        {"ps-map-before-pack", Cat({StreamMap({}, ps), ProgramStream(DescMark(0x41), ps)})},
        {"ts-descriptors", TransportStream(DescMark(), ts)},
        {"ts-adaptation", Cat({TsPacket(0, true, WithPointer(PatSection({{0, 0x10}, {1, kPmtPid}}), 3)),
                               TsPacket(kPmtPid, true, WithPointer(PmtSection(1, DescMark(), ts)), 3, 20),
                               TransportStream({}, ts)})},
        {"avi", Avi({VideoStrl(Tag("H264"), 1001, 30000), AudioStrl(WaveFormat(6, 1, 8000, 8000, 8))})},
        {"avi-mjpeg-pcm", Avi({VideoStrl(Tag("MJPG")), AudioStrl(WaveFormat(1, 2, 16000, 64000, 16, 40))})},
        {"mp4", Mp4({Trak(Stsd({"avc1"})), Trak(Stsd({"mp4a"}))})},
        {"mp4-64bit", Cat({Ftyp(), Box64("mdat", Payload(300)), Box("moov", Trak(Stsd({"samr"})))})},
        {"mkv-tracks", Mkv({MkvTrack(1, 1, "V_MPEG4/ISO/AVC"), MkvTrack(2, 2, "A_AAC")})},
        {"mkv-live", Mkv({MkvTrack(1, 1, "V_MJPEG"), MkvTrack(2, 2, "A_PCM/INT/LIT")}, kMkvUnknownSize)},
        {"mkv-short-sizes", Cat({MkvHeader(), MkvElement(kMkvSegment, MkvElement(kMkvTracks, Cat({MkvTrack(1, 2, "A_MPEG/L2"),
                                                                                                     MkvTrack(2, 1, "V_MPEG2")}),
                                                                                 -1, 1), -1, 2)})},
    };
    // The first failure stops the run with exit code 2, while a wrong argument count gives 1.
    // Seeds written before the failure stay in the folder.
    for (const auto &seed : kSeeds) {
        if (!WriteSeed(strDir, seed.szName, seed.data)) {
            std::fprintf(stderr, "fuzz_media_probe_seeds: cannot write %s\n", seed.szName);
            return 2;
        }
    }
    return 0;
}
