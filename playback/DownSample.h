// The clip-picture down-sampler: one packed YV12 frame shrunk into a smaller YV12 frame, the
// picture's aspect ratio kept and the rest of the destination filled with black bars (Y 0,
// chroma 128). The thumbnail thread and a play window showing a stream make their 96 x 64 clip
// pictures with it before converting them to BMP through the playback library.
//
// YV12 here: a Y plane of width x height bytes, then two chroma planes of (width / 2) x (height / 2)
// bytes; rows follow each other directly (stride = width, chroma stride = width / 2). Both chroma
// planes are treated alike, so their order (V then U, or U then V) does not matter.
//
// Plain computation without state or allocation: callable from any thread.
#pragma once

// The result of CORVDS_DownSmpOneFrame. Callers test for CORVDS_OK.
constexpr int CORVDS_OK = 1;
constexpr int CORVDS_ERROR = int(0x80000000u);

struct DownSmpParam
{
    const unsigned char *pSrc = nullptr;   // nSrcWidth * nSrcHeight * 3 / 2 bytes
    int nSrcWidth = 0;
    int nSrcHeight = 0;
    unsigned char *pDst = nullptr;         // at least nDstWidth * nDstHeight * 3 / 2 bytes
    int nDstWidth = 0;
    int nDstHeight = 0;
};

// CORVDS_OK when done. CORVDS_ERROR, with nothing written, for a null argument or buffer, a size of
// 0 or less or not a multiple of 4, or a destination wider or taller than the source.
//
// The fit: with fw = srcW / dstW and fh = srcH / dstH (single precision), fh <= fw fits the width
// (bars above and below), otherwise the height (bars left and right). Bar and picture sizes are
// kept even, so the chroma planes get exactly half of each. Every output byte averages two source
// bytes of one row, half a scale step apart; rows and columns advance in 10-bit fixed point.
int CORVDS_DownSmpOneFrame(DownSmpParam *pParam);
