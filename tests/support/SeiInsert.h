// Pieces of the fixture maker beyond encoding and muxing: a NAL unit put into an encoded video
// packet (the watermark's SEI).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AVPacket;

namespace fixture::detail {

// Puts vecNal (a whole NAL unit, no start code) in front of the first picture NAL unit of the
// access unit in *pPkt, in the packet's own framing: Annex B start codes as the coders give
// them, or 4-byte lengths. False with a reason when the packet holds no picture.
bool InsertNalBeforePicture(AVPacket *pPkt, const std::vector<uint8_t> &vecNal, bool bHevc, std::string *pErr);

} // namespace fixture::detail
