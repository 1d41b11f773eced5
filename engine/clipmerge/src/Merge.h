// A merge: the recordings of a list, in order, joined into one MP4 file.
#pragma once

#include "engine/clipmerge/src/MediaWork.h"

#include <cstdint>
#include <string>
#include <vector>

namespace clippra {

struct MergeEntry
{
    std::string strPath;
    int64_t nLengthMs = 0;   // the caller's length, a progress weight of last resort
};

mediawork::Outcome RunMerge(const std::vector<MergeEntry> &vecList, const std::string &strOut,
                            mediawork::JobControl &ctl);

} // namespace clippra
