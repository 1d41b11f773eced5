// The engine on a machine that cannot keep up (bench_load.cpp): eight ports of a noisy 1080p file
// sharing the benchmark's cores, and the gaps of 1x play right after a fresh open.
#pragma once

#include <string>

namespace enginebench {

// strNoisy: 1080p25, 50-frame groups, heavy grain (a camera at night). strPlain: the engine
// fixture (clean test pattern); may be empty.
void BenchLoad(const std::string &strNoisy, const std::string &strPlain);

} // namespace enginebench
