// Which ports are in real-time mode and the stream player of each open stream. Kept beside the
// port table (KestraApi.cpp) so the file side of a port stays as it is: while a port's stream is
// open, the C layer hands its calls to the stream player instead.
#pragma once

#include "engine/playback/src/StreamPlayer.h"

#include <memory>

namespace kestra::streamports {

// KESTRA_STREAM_FILE (the default) or KESTRA_STREAM_REALTIME.
void SetMode(int nPort, int nMode);
int Mode(int nPort);
// KESTRA_ERR_ORDER when the port is not in real-time mode or a stream is already open.
int Open(int nPort, CStreamPlayer::CallbackSource fnCallbacks, const KESTRA_STREAM_HEADER *pHeader, uint32_t nBufSize);
std::shared_ptr<CStreamPlayer> Find(int nPort);
// Closes the port's stream (its threads joined). KESTRA_ERR_ORDER when none is open or when
// called from one of the stream's own callbacks.
int Close(int nPort);
// The port is freed or handed out anew: its stream closed, its mode back to file.
int Forget(int nPort);

} // namespace kestra::streamports
