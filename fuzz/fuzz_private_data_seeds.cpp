// Seeds of fuzz_private_data: a watermark payload as the recorder writes it, and cue samples of
// each kind in both container forms (see that target for the input layout).
#include "engine/common/Watermark.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

void Write(const std::filesystem::path &dir, const std::string &strName, const std::vector<uint8_t> &vec)
{
    if (FILE *p = std::fopen((dir / strName).c_str(), "wb")) {
        std::fwrite(vec.data(), 1, vec.size(), p);
        std::fclose(p);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SEED_FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir(argv[1]);
    std::filesystem::create_directories(dir);
    lumivue::WatermarkRecord rec;
    rec.nPackedTime = lumivue::PackWatermarkTime({2014, 3, 5, 8, 7, 6});
    rec.nSerial = 0x80000001u;
    rec.aMac = {0x00, 0x00, 0x00, 0x01, 0x4E, 0x5F};
    rec.nChannel = 2;
    const auto aPayload = lumivue::WriteWatermarkPayload(rec);
    std::vector<uint8_t> vec{0};
    vec.insert(vec.end(), aPayload.begin(), aPayload.end());
    Write(dir, "watermark", vec);
    const char *aszCues[] = {
        "MD 20,20,60,40;100,100,40,40",
        "IVS R 200,16,80,60;L 10,200,300,200",
        "POS 20,130 Total: 12.50 \xe5\x93\x88",
        "MD 1,2,3,4\r\nIVS L 0,0,16383,16383\nPOS 16000,16000 far\nbogus",
    };
    // Picture: a 64 x 48 sink over a 320 x 240 source, each rotation.
    int n = 0;
    for (const char *sz : aszCues) {
        const std::string str(sz);
        for (uint8_t nPath : {1, 2}) {
            std::vector<uint8_t> v{nPath, 63, 47, uint8_t(n % 4), 0, 0, 20, 15, 7};
            if (nPath == 1) {
                v.push_back(uint8_t(str.size() >> 8));
                v.push_back(uint8_t(str.size()));
            }
            v.insert(v.end(), str.begin(), str.end());
            Write(dir, "cue" + std::to_string(n) + (nPath == 1 ? "-movtext" : "-text"), v);
        }
        ++n;
    }
    return 0;
}
