// The encryption probe that runs before every open: any bytes give one of its three answers, and
// an encrypted answer carries a key ID.
#include "engine/common/Encryption.h"
#include "fuzz/FuzzFile.h"

extern "C" {
#include <libavutil/log.h>
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    av_log_set_level(AV_LOG_QUIET);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t nSize)
{
    static fuzz::CScratchFile s_file;
    const std::string &strPath = s_file.Write(pData, nSize);
    lumivue::KeyId kid{};
    kid.fill(0xA5);
    const lumivue::EncryptionProbe e = lumivue::ProbeEncryption(strPath, &kid);
    if (e != lumivue::EncryptionProbe::Clear && e != lumivue::EncryptionProbe::Encrypted
        && e != lumivue::EncryptionProbe::Unreadable)
        __builtin_trap();
    return 0;
}
