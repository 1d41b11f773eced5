// One conversion of a recording to AVI, prepared on the caller's thread (source opened, output
// created) and run on the handle's thread.
#pragma once

#include "engine/clipmerge/src/MediaOutput.h"
#include "engine/clipmerge/src/MediaSource.h"
#include "engine/clipmerge/src/MediaWork.h"

#include <string>

namespace trevalo {

struct ConvertSettings
{
    int nWidth = 0, nHeight = 0;      // 0: the source's
    int nFrameRate = 0;               // 0: the source's
    int nVideoBitRate = 0;            // 0: constant quality
    int nAudioBitRate = 0;
    bool bMjpeg = false;              // else MPEG-4 Part 2
    int nAudioCodec = 1;              // 0 none, 1 MP3, 2 PCM
    int nAudioChannels = 0;
    bool bStretch = false;
};

class CConversion
{
public:
    // Opens the source; the outcome tells why it is not one we convert.
    mediawork::Outcome Prepare(const std::string &strSrc, const std::string &strDst, mediawork::JobControl &ctl);
    // Creates the output file (under its temporary name).
    mediawork::Outcome Create(const ConvertSettings &settings);
    // The whole conversion; the output is in place when it returns Ok.
    mediawork::Outcome Run();

private:
    mediawork::JobControl *m_pCtl = nullptr;
    std::string m_strDst;
    ConvertSettings m_set;
    mediawork::CMediaSource m_src;
    mediawork::CMediaOutput m_out;
};

} // namespace trevalo
