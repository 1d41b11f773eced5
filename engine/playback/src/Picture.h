// Complete BMP and JPEG files of a picture. Stateless and thread-safe: every call makes its own
// converter, so decode callbacks of several ports may call them at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct AVFrame;

namespace kestra {

// Bytes of a 24-bit bottom-up BMP with the 54-byte header.
size_t BmpFileSize(int nWidth, int nHeight);

// A BMP of the frame into pOut (nOutSize bytes). KESTRA_NOERROR, or KESTRA_ERR_BUF_SMALL with
// nothing written when it does not fit, or another code.
int FrameToBmp(const AVFrame *pFrame, uint8_t *pOut, size_t nOutSize, size_t *pnLen);
int FrameToJpeg(const AVFrame *pFrame, std::vector<uint8_t> *pOut);

// Packed YV12 (Y, V, U; stride = width) wrapped as a frame that borrows the bytes. False when
// nSize is not exactly what the dimensions need.
bool WrapYv12(const uint8_t *pBuf, size_t nSize, int nWidth, int nHeight, AVFrame *pFrame);

// Writes all bytes or removes the file: KESTRA_NOERROR or KESTRA_ERR_WRITE.
int WriteWholeFile(const std::string &strPath, const uint8_t *pData, size_t nSize);

} // namespace kestra
