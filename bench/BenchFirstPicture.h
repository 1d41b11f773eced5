// The first-picture rows of bench_engine (bench_firstpicture.cpp).
#pragma once

#include <string>

namespace enginebench {

// strTs (the same encoding in MPEG-TS), strGop250 (250-frame groups) and strAvi (576p MPEG-4 in
// AVI) may be empty: their rows are left out. bOpenOnly: the rows of the open alone (MP4, TS,
// AVI, sixteen files at once).
void BenchFirstPicture(const std::string &strMp4, const std::string &strTs, const std::string &strGop250,
                       const std::string &strAvi, bool bOpenOnly);

// The first action right after a fresh open, each without idle time for the port's own work
// (bench_afteropen.cpp). strGop250 may be empty: its rows are left out.
void BenchAfterOpen(const std::string &strMp4, const std::string &strGop250);

} // namespace enginebench
