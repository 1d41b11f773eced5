// One clip: the frames of a source in [begin, end) into an MP4 file or a raw H.264 stream.
#pragma once

#include "engine/clipmerge/src/MediaWork.h"

#include <cstdint>
#include <string>

namespace clippra {

mediawork::Outcome RunClip(const std::string &strSrc, int64_t nBeginMs, int64_t nEndMs, const std::string &strDst,
                           mediawork::JobControl &ctl);

// ".264" / ".h264" (any case) names a raw H.264 output; everything else is MP4.
bool IsRawH264Name(const std::string &strPath);

} // namespace clippra
