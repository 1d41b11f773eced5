// The video decoders' picture buffers, kept for reuse across decoders and ports.
//
// libavcodec's own allocator gives each decoder a pool of its own and clears every buffer it
// adds: a port's first run after its open, the frames the group cache holds (a held picture
// cannot go back to the decoder, so the next one is new memory) and every decoder of a new port
// took fresh, cleared memory, one page fault per 4 KB (a 1080p picture is 770 of them; 5 to 40 us
// each on a virtual machine under load). Here a picture let go by any decoder of the process goes
// back to one shared pool and is handed out again as it is: decoders write every pixel of a
// picture they give out, and a picture is never handed out while anything still refers to it.
// The pool keeps at most kKeepBytes of pictures nobody uses, and none that have lain unused
// longer than kKeepIdle (looked at whenever the pool is used). kKeepBytes holds a port's full
// group cache and its decoders' pictures (1080p: about 240 MB): with 128 MB, the first back step
// of a new port into a long group took 16,000 to 18,000 fresh pages (50 to 60 ms on this virtual
// machine, a third of the step) for the cache fill beyond what the pool gave back.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace kestra::picturepool {

inline constexpr size_t kKeepBytes = size_t(256) << 20;
inline constexpr std::chrono::seconds kKeepIdle{30};

// Lets the decoder take its pictures from the pool (before avcodec_open2). Codecs that do not
// let the caller allocate their pictures, and hardware pictures, keep libavcodec's allocator.
void Use(AVCodecContext *pCtx);

// Pictures handed out since the process started: newly allocated, and taken from the pool.
uint64_t Fresh();
uint64_t Reused();
// Bytes of pictures the pool holds for reuse now.
size_t KeptBytes();

} // namespace kestra::picturepool
