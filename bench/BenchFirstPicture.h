// The first-picture rows of bench_engine (bench_firstpicture.cpp).
#pragma once

#include <string>

namespace enginebench {

// strTs (the same encoding in MPEG-TS) and strGop250 (250-frame groups) may be empty: their rows
// are left out. bOpenOnly: the rows of the open alone (MP4, TS, sixteen files at once).
void BenchFirstPicture(const std::string &strMp4, const std::string &strTs, const std::string &strGop250,
                       bool bOpenOnly = false);

// The first action right after a fresh open, each without idle time for the port's own work
// (bench_afteropen.cpp). strGop250 may be empty: its rows are left out.
void BenchAfterOpen(const std::string &strMp4, const std::string &strGop250);

} // namespace enginebench
