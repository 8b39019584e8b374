// Labels on a background picture (标签4, 余额, 项目ID, 项目名称): the picture
// (tools/gen_pictures.py, label_background) has a bar down its left edge, so
// a label's text cannot start at x = 0 as a static's does. Chained to the
// label, this paints the label itself: the brush its parent answers to
// WM_CTLCOLORSTATIC over the whole label (the picture from the label's
// top-left corner), then its text on one line in the answered colour, clear
// of the bar, centred in the height and cut with an ellipsis when it does not
// fit. The label keeps its class, style and text.
#pragma once

#include <windows.h>

// The bar's width in the picture, and where the text starts.
inline constexpr int kLabelBarWidth = 3;
inline constexpr int kLabelTextLeft = kLabelBarWidth + 3;

// Returns false when the label cannot be chained.
bool ChainPictureLabel(HWND label);
