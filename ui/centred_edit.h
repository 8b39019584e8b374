// One-line edit boxes whose text sits in the middle of their height.
//
// A one-line edit box draws its line at the top of its client area, so in a
// field taller than the line (LoginWindow's and RegisterWindow's 180 x 32
// boxes with a 14-pixel font) the text hugs the top of the field drawn
// around it. CentreEditText shrinks the box's client area to one line,
// centred: the space above and below becomes a margin painted with the
// box's own background brush (the WM_CTLCOLOREDIT answer of its parent) that
// still takes clicks. The box keeps its size, styles and behaviour; the
// centring follows later font changes. For edit boxes without a border.
#pragma once

#include <windows.h>

// Returns false when the box cannot be subclassed.
bool CentreEditText(HWND edit);
