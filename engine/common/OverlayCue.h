// Private-data overlays: the cue text of our overlay track, shared by the playback engine (reader),
// the test fixtures (writer) and the fuzz targets.
//
// The overlay track is a text subtitle track of an MP4/MOV (mov_text, "tx3g") or MKV (S_TEXT/UTF8)
// recording whose handler name (MP4/MOV) or track name (MKV) is kOverlayTrackName. Each cue has a
// start and a duration; a cue without a duration lasts until the next cue starts. A cue's text is
// lines separated by LF (a CR before it is ignored); every line is one item:
//
//   MD x,y,w,h[;x,y,w,h...]             motion detection: rectangles
//   IVS R x,y,w,h|L x1,y1,x2,y2[;...]   intelligent analysis: rectangles (R) and lines (L)
//   POS x,y text                        point of sale: text whose top-left corner is at x,y
//
// Numbers are decimal, 0 to 16383, in pixels of the decoded picture (whole frame, before region and
// rotation), origin at the top left; w and h are at least 1. Spaces or tabs may stand around ',' and
// ';' and between the keyword and what follows. POS text is the rest of the line (UTF-8), at most
// kMaxPosChars characters (the rest is cut off). A line that breaks these rules, or names another
// keyword, is skipped as a whole; the other lines of the cue stand. A cue keeps at most
// kMaxCueShapes shapes (later ones are dropped) and at most kMaxCueBytes of text are read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lumivue {

inline constexpr const char *kOverlayTrackName = "LumivueOverlay";
constexpr int kMaxOverlayCoord = 16383;
constexpr size_t kMaxPosChars = 128;
constexpr size_t kMaxCueShapes = 256;
constexpr size_t kMaxCueBytes = 16384;

enum class OverlayKind : uint8_t { Intelligent = 1, Motion = 2, Pos = 4 };   // Kestra_RenderPrivateData kinds

struct OverlayShape
{
    enum Type : uint8_t { Rect, Line, Text } eType = Rect;
    OverlayKind eKind = OverlayKind::Motion;
    int x = 0, y = 0;        // Rect, Text: top-left; Line: first end
    int w = 0, h = 0;        // Rect: size; Line: second end (x2, y2)
    std::u32string strText;  // Text: the code points
};

struct OverlayCue
{
    int64_t nStartMs = 0;    // from the first video frame
    int64_t nEndMs = 0;      // exclusive
    std::vector<OverlayShape> vecShapes;
};

// The shapes of one cue's text; malformed lines are skipped (the count of skipped lines in
// *pnSkipped when given).
std::vector<OverlayShape> ParseOverlayCue(std::string_view strText, int *pnSkipped = nullptr);

// The text of a cue sample as the container stores it: mov_text is a 16-bit big-endian length
// followed by that many bytes (style boxes after it are ignored); S_TEXT/UTF8 and WebVTT are the
// bare text. False when the sample is damaged (a length past its end).
enum class CueCodec { MovText, PlainText };
bool CueTextFromSample(CueCodec eCodec, const uint8_t *p, size_t n, std::string *pOut);

} // namespace lumivue
