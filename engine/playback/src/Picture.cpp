/*
 * Turns a decoded frame into complete BMP or JPEG bytes, wraps a raw YV12 buffer as a frame, and
 * writes bytes to disk. Both picture paths reject an empty frame, then let ToPixels convert it
 * into a local buffer. The BMP path copies those rows behind a header it fills by hand, while the
 * JPEG path feeds them to an encoder opened for that one picture.
 */
#include "engine/playback/src/Picture.h"

#include "engine/common/LibavPtr.h"
#include "engine/playback/include/Kestra.h"

extern "C" {
#include <libavutil/imgutils.h>
}

#include <cstdio>
#include <cstring>

namespace kestra {

namespace {

// BMP rows end on a 4-byte boundary: width 5 needs 15 bytes and takes 16, while width 4 needs 12
// and stays at 12.
size_t BmpRowBytes(int nWidth) { return (size_t(nWidth) * 3 + 3) & ~size_t(3); }

// Low byte first whatever the host's byte order, as BMP headers require: 0x1234 is stored as 34
// 12.
void Put16(uint8_t *p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
void Put32(uint8_t *p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i)); }

// The frame as BGR24 rows, top-down, tightly packed at nWidth*3.
bool ToPixels(const AVFrame *pFrame, AVPixelFormat eDst, int nAlign, std::vector<uint8_t> *pOut, int aLines[4],
              uint8_t *aPlanes[4])
{
    const int nW = pFrame->width, nH = pFrame->height;
    // Source and target sizes are equal, so only the pixel format changes.
    SwsContext *pSws = sws_getContext(nW, nH, AVPixelFormat(pFrame->format), nW, nH, eDst,
                                      SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
    if (!pSws)
        return false;
    // The same nAlign must go into the size and the plane layout below, or the planes would not
    // match the buffer. An error comes back negative and fails the check.
    const int nBytes = av_image_get_buffer_size(eDst, nW, nH, nAlign);
    bool bOk = nBytes > 0;
    if (bOk) {
        pOut->resize(size_t(nBytes));
        // This only computes pointers into pOut, so aPlanes holds until the vector is resized or
        // freed.
        bOk = av_image_fill_arrays(aPlanes, aLines, pOut->data(), eDst, nW, nH, nAlign) >= 0 &&
              sws_scale(pSws, pFrame->data, pFrame->linesize, 0, nH, aPlanes, aLines) > 0;
    }
    sws_freeContext(pSws);
    return bOk;
}

} // namespace

size_t BmpFileSize(int nWidth, int nHeight)
{
    // 54 is the 14-byte file header plus the 40-byte info header. A 2x2 picture has 8-byte rows
    // and gives 54 + 16 = 70.
    return 54 + BmpRowBytes(nWidth) * size_t(nHeight);
}

int FrameToBmp(const AVFrame *pFrame, uint8_t *pOut, size_t nOutSize, size_t *pnLen)
{
    if (!pFrame || pFrame->width <= 0 || pFrame->height <= 0)
        return KESTRA_ERR_NO_FRAME;
    const int nW = pFrame->width, nH = pFrame->height;
    const size_t nFile = BmpFileSize(nW, nH);
    // Tested before the conversion, so a short buffer costs no work and stays untouched.
    if (!pOut || nOutSize < nFile)
        return KESTRA_ERR_BUF_SMALL;
    std::vector<uint8_t> vecRgb;
    int aLines[4];
    uint8_t *aPlanes[4];
    if (!ToPixels(pFrame, AV_PIX_FMT_BGR24, 1, &vecRgb, aLines, aPlanes))
        return KESTRA_ERR_DECODE;
    const size_t nRow = BmpRowBytes(nW);
    // Fields not set below stay zero, among them the compression field, where zero means plain
    // uncompressed pixels.
    std::memset(pOut, 0, 54);
    pOut[0] = 'B';
    pOut[1] = 'M';
    Put32(pOut + 2, uint32_t(nFile));
    Put32(pOut + 10, 54);
    Put32(pOut + 14, 40);
    Put32(pOut + 18, uint32_t(nW));
    Put32(pOut + 22, uint32_t(nH));      // positive height: bottom-up rows
    Put16(pOut + 26, 1);
    Put16(pOut + 28, 24);
    Put32(pOut + 34, uint32_t(nRow * size_t(nH)));
    Put32(pOut + 38, 2835);              // 72 dpi
    Put32(pOut + 42, 2835);
    for (int y = 0; y < nH; ++y) {
        // The top row of the picture goes last in the file: with three rows, y = 0 lands in row 2.
        uint8_t *pDst = pOut + 54 + size_t(nH - 1 - y) * nRow;
        std::memcpy(pDst, vecRgb.data() + size_t(y) * size_t(aLines[0]), size_t(nW) * 3);
        // The caller's buffer may hold old bytes, so the padding is cleared explicitly.
        std::memset(pDst + size_t(nW) * 3, 0, nRow - size_t(nW) * 3);
    }
    *pnLen = nFile;
    return KESTRA_NOERROR;
}

int FrameToJpeg(const AVFrame *pFrame, std::vector<uint8_t> *pOut)
{
    if (!pFrame || pFrame->width <= 0 || pFrame->height <= 0)
        return KESTRA_ERR_NO_FRAME;
    const AVCodec *pCodec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (!pCodec)
        return KESTRA_ERR_NOT_SUPPORTED;
    lumivue::AvCodecCtxPtr pEnc(avcodec_alloc_context3(pCodec));
    lumivue::AvFramePtr pJ = lumivue::MakeFrame();
    lumivue::AvPacketPtr pPkt = lumivue::MakePacket();
    if (!pEnc || !pJ || !pPkt)
        return KESTRA_ERR_MEMORY;
    pEnc->width = pFrame->width;
    pEnc->height = pFrame->height;
    pEnc->pix_fmt = AV_PIX_FMT_YUVJ420P;
    // The encoder wants a time base to open, though a single picture has no timing.
    pEnc->time_base = AVRational{1, 25};
    // Selects a fixed quantiser instead of a bit rate. The value is given in lambda units, hence
    // the FF_QP2LAMBDA factor, and lower means finer.
    pEnc->flags |= AV_CODEC_FLAG_QSCALE;
    pEnc->global_quality = FF_QP2LAMBDA * 2;
    pEnc->thread_count = 1;
    if (avcodec_open2(pEnc.get(), pCodec, nullptr) < 0)
        return KESTRA_ERR_NOT_SUPPORTED;
    std::vector<uint8_t> vecYuv;
    int aLines[4];
    uint8_t *aPlanes[4];
    if (!ToPixels(pFrame, AV_PIX_FMT_YUVJ420P, 32, &vecYuv, aLines, aPlanes))
        return KESTRA_ERR_DECODE;
    pJ->format = AV_PIX_FMT_YUVJ420P;
    pJ->width = pFrame->width;
    pJ->height = pFrame->height;
    pJ->quality = pEnc->global_quality;
    for (int i = 0; i < 4; ++i) {
        // The frame borrows vecYuv's memory and gets no buffer reference, so the vector must live
        // until encoding is done.
        pJ->data[i] = aPlanes[i];
        pJ->linesize[i] = aLines[i];
    }
    pJ->pts = 0;
    // The null frame ends the stream, so the encoder releases the picture instead of waiting for
    // more input. One picture yields one packet, which is why a single receive follows.
    if (avcodec_send_frame(pEnc.get(), pJ.get()) < 0 || avcodec_send_frame(pEnc.get(), nullptr) < 0)
        return KESTRA_ERR_DECODE;
    if (avcodec_receive_packet(pEnc.get(), pPkt.get()) < 0)
        return KESTRA_ERR_DECODE;
    pOut->assign(pPkt->data, pPkt->data + pPkt->size);
    return KESTRA_NOERROR;
}

bool WrapYv12(const uint8_t *pBuf, size_t nSize, int nWidth, int nHeight, AVFrame *pFrame)
{
    // Chroma planes are half size in both directions, so odd dimensions are refused. The cap
    // bounds the luma size at 2^28 bytes, which keeps the products below from overflowing.
    if (!pBuf || nWidth <= 0 || nHeight <= 0 || nWidth > 16384 || nHeight > 16384 || (nWidth & 1) || (nHeight & 1))
        return false;
    const size_t nY = size_t(nWidth) * size_t(nHeight);
    // A 4x2 picture has 8 luma bytes and needs exactly 12, with V at offset 8 and U at 10.
    if (nSize != nY * 3 / 2)
        return false;
    const size_t nC = nY / 4;
    pFrame->format = AV_PIX_FMT_YUV420P;
    pFrame->width = nWidth;
    pFrame->height = nHeight;
    pFrame->data[0] = const_cast<uint8_t *>(pBuf);
    pFrame->data[2] = const_cast<uint8_t *>(pBuf + nY);        // V follows Y in YV12
    pFrame->data[1] = const_cast<uint8_t *>(pBuf + nY + nC);   // then U
    pFrame->linesize[0] = nWidth;
    pFrame->linesize[1] = pFrame->linesize[2] = nWidth / 2;
    return true;
}

int WriteWholeFile(const std::string &strPath, const uint8_t *pData, size_t nSize)
{
    FILE *pFile = std::fopen(strPath.c_str(), "wb");
    if (!pFile)
        return KESTRA_ERR_WRITE;
    const bool bAll = std::fwrite(pData, 1, nSize, pFile) == nSize;
    // Closing flushes buffered bytes, so a full disk may show only here. It runs after a short
    // write too, so the handle is released before the file is removed.
    const bool bClosed = std::fclose(pFile) == 0;
    if (!bAll || !bClosed) {
        std::remove(strPath.c_str());
        return KESTRA_ERR_WRITE;
    }
    return KESTRA_NOERROR;
}

} // namespace kestra
