// Writes the fuzzers' seed corpora at run time (nothing binary is kept in the repository): small
// recordings of every container the player reads, recorder files, an encrypted MP4, and bare
// recorder headers, and the parameter sets x264 and x265 write, as a stream's peer sends them.
//
//   fuzz_make_seeds DIR      makes DIR/recorder_header, DIR/analysis, DIR/encryption_probe,
//                            DIR/parameter_sets
#include "engine/common/RecorderHeader.h"
#include "engine/tools/EncryptRemux.h"
#include "tests/support/MediaFixture.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

bool WriteFile(const std::string &strPath, const std::vector<uint8_t> &vec)
{
    FILE *pFile = std::fopen(strPath.c_str(), "wb");
    if (!pFile)
        return false;
    const bool bOk = std::fwrite(vec.data(), 1, vec.size(), pFile) == vec.size();
    return std::fclose(pFile) == 0 && bOk;
}

bool CopyInto(const std::string &strFrom, const std::string &strTo)
{
    FILE *pIn = std::fopen(strFrom.c_str(), "rb");
    if (!pIn)
        return false;
    std::vector<uint8_t> vec;
    uint8_t aBuf[65536];
    for (size_t n; (n = std::fread(aBuf, 1, sizeof aBuf, pIn)) > 0;)
        vec.insert(vec.end(), aBuf, aBuf + n);
    std::fclose(pIn);
    return WriteFile(strTo, vec);
}

// The stream's out-of-band parameters as the container keeps them (avcC / hvcC).
bool ReadExtradata(const std::string &strPath, std::vector<uint8_t> *pVec)
{
    AVFormatContext *pFmt = nullptr;
    if (avformat_open_input(&pFmt, strPath.c_str(), nullptr, nullptr) != 0)
        return false;
    const AVCodecParameters *pPar = pFmt->nb_streams ? pFmt->streams[0]->codecpar : nullptr;
    const bool bOk = pPar && pPar->extradata_size > 0;
    if (bOk)
        pVec->assign(pPar->extradata, pPar->extradata + pPar->extradata_size);
    avformat_close_input(&pFmt);
    return bOk;
}

// Seeds of fuzz_parameter_sets: byte 0 picks the codec, then the out-of-band parameters (from an
// MKV) or the head of the raw stream (Annex B: parameter sets and the first access unit).
bool MakeParameterSetSeeds(const std::string &strDir)
{
    for (int nCodec = 0; nCodec < 2; ++nCodec) {
        for (int nBFrames : {0, 2}) {
            fixture::VideoSpec spec;
            spec.strCodec = nCodec ? "hevc" : "h264";
            spec.nWidth = 64;
            spec.nHeight = 32;
            spec.nFrames = 4;
            spec.nGop = 4;
            spec.nBFrames = nBFrames;
            const std::string strName = spec.strCodec + "-b" + std::to_string(nBFrames);
            std::string strErr;
            std::vector<uint8_t> vecOob{uint8_t(nCodec)}, vecRaw{uint8_t(nCodec)}, vecFile, vecBytes;
            spec.strContainer = "mkv";
            if (!fixture::MakeVideo(strDir + "/" + strName + ".mkv", spec, &strErr)
                || !ReadExtradata(strDir + "/" + strName + ".mkv", &vecBytes)) {
                std::fprintf(stderr, "fuzz_make_seeds: %s parameters: %s\n", strName.c_str(), strErr.c_str());
                return false;
            }
            vecOob.insert(vecOob.end(), vecBytes.begin(), vecBytes.end());
            spec.strContainer = spec.strCodec;
            const std::string strRaw = strDir + "/" + strName + ".raw";
            if (fixture::MakeVideo(strRaw, spec, &strErr)) {
                if (FILE *pFile = std::fopen(strRaw.c_str(), "rb")) {
                    uint8_t aBuf[2048];
                    vecRaw.insert(vecRaw.end(), aBuf, aBuf + std::fread(aBuf, 1, sizeof aBuf, pFile));
                    std::fclose(pFile);
                }
            }
            std::remove((strDir + "/" + strName + ".mkv").c_str());
            std::remove(strRaw.c_str());
            if (vecRaw.size() < 2 || !WriteFile(strDir + "/" + strName + "-oob", vecOob)
                || !WriteFile(strDir + "/" + strName + "-annexb", vecRaw)) {
                std::fprintf(stderr, "fuzz_make_seeds: %s stream: %s\n", strName.c_str(), strErr.c_str());
                return false;
            }
        }
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fputs("usage: fuzz_make_seeds DIR\n", stderr);
        return 1;
    }
    av_log_set_level(AV_LOG_QUIET);
    const std::string strDir = argv[1];
    const std::string strHeader = strDir + "/recorder_header", strAnalysis = strDir + "/analysis",
                      strProbe = strDir + "/encryption_probe";
    for (const std::string &s : {strDir, strHeader, strAnalysis, strProbe})
        mkdir(s.c_str(), 0755);

    // Recorder headers: both payloads, with and without our mark, with a short payload.
    for (int i = 0; i < 4; ++i) {
        lumivue::RecorderHeader h;
        h.nSystemFormat = i % 2 ? lumivue::RecSystemTs : lumivue::RecSystemPs;
        h.nVideoFormat = i < 2 ? lumivue::RecVideoH264 : lumivue::RecVideoH265;
        h.nAudioFormat = i == 3 ? 0x7111 : 0;
        h.nWallClockStartMs = i == 2 ? 0 : 1718323445678 + i;
        std::vector<uint8_t> vec(size_t(lumivue::kRecorderHeaderSize) + size_t(i) * 300);
        lumivue::WriteRecorderHeader(h, vec.data());
        if (i == 2)
            std::fill(vec.begin() + 24, vec.begin() + 28, 0);   // no mark: an older recorder's file
        for (size_t k = lumivue::kRecorderHeaderSize; k < vec.size(); ++k)
            vec[k] = uint8_t(k * 7);
        if (!WriteFile(strHeader + "/header-" + std::to_string(i), vec))
            return 2;
    }

    // Recordings: tiny pictures, a handful of frames, so every seed stays a few kilobytes.
    const char *const kContainers[] = {"mp4", "mov", "mkv", "avi", "ts", "ps", "h264", "rec-ps", "rec-ts"};
    for (const char *szContainer : kContainers) {
        fixture::VideoSpec spec;
        spec.strContainer = szContainer;
        spec.nWidth = 64;
        spec.nHeight = 32;
        spec.nFrames = 6;
        spec.nGop = 3;
        spec.nBFrames = 1;
        spec.nWallClockStartMs = 1718323445678;
        std::string strErr;
        const std::string strPath = strAnalysis + "/" + szContainer;
        if (!fixture::MakeVideo(strPath, spec, &strErr)) {
            std::fprintf(stderr, "fuzz_make_seeds: %s: %s\n", szContainer, strErr.c_str());
            return 2;
        }
        if (std::string(szContainer) == "mp4" || std::string(szContainer) == "mkv"
            || std::string(szContainer).rfind("rec-", 0) == 0) {
            if (!CopyInto(strPath, strProbe + "/" + szContainer))
                return 2;
        }
    }
    lumivue::KeyBlock block{};
    block[0] = 'k';
    std::string strErr;
    if (lumivue::EncryptRecording(strAnalysis + "/mp4", strAnalysis + "/cenc.mp4", block, &strErr)
            != lumivue::EncryptStatus::Ok
        || !CopyInto(strAnalysis + "/cenc.mp4", strProbe + "/cenc.mp4")) {
        std::fprintf(stderr, "fuzz_make_seeds: encrypted seed: %s\n", strErr.c_str());
        return 2;
    }
    const std::string strParams = strDir + "/parameter_sets";
    mkdir(strParams.c_str(), 0755);
    if (!MakeParameterSetSeeds(strParams))
        return 2;
    return 0;
}
