// lumivue-encrypt: writes an encrypted recording (MP4, cenc) that the player opens with the key.
//
//   lumivue-encrypt --key KEY IN OUT
//   lumivue-encrypt --key-stdin IN OUT      (the key is the first line of standard input)
//
// Exit codes: 0 written, 1 wrong usage, 2 unusable key, 3 unusable input, 4 output not written.
#include "engine/tools/EncryptRemux.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace {

enum ExitCode { kExitOk = 0, kExitUsage = 1, kExitKey = 2, kExitInput = 3, kExitOutput = 4 };

void PrintUsage(std::FILE *pTo)
{
    std::fputs("usage: lumivue-encrypt --key KEY IN OUT\n"
               "       lumivue-encrypt --key-stdin IN OUT\n"
               "Copies the video and audio of IN into OUT, an MP4 with Common Encryption (cenc)\n"
               "under KEY (1 to 16 characters). The player asks for the same key to play OUT.\n"
               "A key given with --key is visible to other users of this machine while the tool\n"
               "runs; --key-stdin reads it from the first line of standard input instead.\n",
               pTo);
}

// The switch has no default, so a compiler can warn when a status is added without a case; the
// return after it serves values outside the enum.
int ExitFor(lumivue::EncryptStatus e)
{
    using S = lumivue::EncryptStatus;
    switch (e) {
    case S::Ok: return kExitOk;
    case S::BadKey: return kExitKey;
    case S::InputUnreadable:
    case S::InputUnsupported:
    case S::InputEncrypted:
    case S::SamePath: return kExitInput;
    case S::OutputFailed: return kExitOutput;
    }
    return kExitOutput;
}

} // namespace

int main(int argc, char **argv)
{
    std::string strKey;
    bool bHaveKey = false;
    bool bKeyStdin = false;
    std::vector<std::string> vecFiles;
    for (int i = 1; i < argc; ++i) {
        const char *szArg = argv[i];
        if (std::strcmp(szArg, "--help") == 0 || std::strcmp(szArg, "-h") == 0) {
            PrintUsage(stdout);
            return kExitOk;
        }
        if (std::strcmp(szArg, "--key") == 0) {
            if (i + 1 >= argc) {
                std::fputs("lumivue-encrypt: --key needs a value\n", stderr);
                return kExitUsage;
            }
            // The next argument is the key whatever it looks like: with "--key -x IN OUT" the key
            // is "-x", not an unknown option.
            strKey = argv[++i];
            bHaveKey = true;
        } else if (std::strcmp(szArg, "--key-stdin") == 0) {
            // A lone "-" passes this test and is taken as a file name.
            bKeyStdin = true;
        } else if (szArg[0] == '-' && szArg[1] != '\0') {
            std::fprintf(stderr, "lumivue-encrypt: unknown option %s\n", szArg);
            PrintUsage(stderr);
            return kExitUsage;
        } else {
            vecFiles.emplace_back(szArg);
        }
    }
    // Equal flags mean that neither key source was given or both were; exactly one is required.
    if (vecFiles.size() != 2 || bHaveKey == bKeyStdin) {
        PrintUsage(stderr);
        return kExitUsage;
    }
    if (bKeyStdin) {
        // Fails when the input ends before any character. An empty first line is read successfully
        // and refused later by KeyBlockFromText; both ways end in exit code 2.
        if (!std::getline(std::cin, strKey)) {
            std::fputs("lumivue-encrypt: no key on standard input\n", stderr);
            return kExitKey;
        }
        // getline drops only the line feed, so a line ending in CR LF would otherwise add the CR
        // to the key and give another block.
        if (!strKey.empty() && strKey.back() == '\r')
            strKey.pop_back();
    }

    av_log_set_level(AV_LOG_ERROR);
    lumivue::KeyBlock block{};
    std::string strErr;
    lumivue::EncryptStatus e = lumivue::KeyBlockFromText(strKey, &block, &strErr);
    // Done before the status is looked at, so a refused key is wiped as well. The block is
    // likewise cleared ahead of the error return below.
    lumivue::WipeBytes(strKey.data(), strKey.size());
    if (e == lumivue::EncryptStatus::Ok)
        e = lumivue::EncryptRecording(vecFiles[0], vecFiles[1], block, &strErr);
    lumivue::WipeBytes(block.data(), block.size());
    if (e != lumivue::EncryptStatus::Ok) {
        std::fprintf(stderr, "lumivue-encrypt: %s\n", strErr.c_str());
        return ExitFor(e);
    }
    return kExitOk;
}
