#pragma once

// The skin names "微软雅黑" in every style sheet and caption font; map it to an installed CJK face
// (Noto Sans CJK) so Latin and Chinese texts render alike. Call once before the first widget.
void InstallUiFontSubstitutions();
