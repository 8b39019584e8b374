// Picture boxes: a child window that shows a picture from its top-left
// corner and serves as the background, and the parent, of other controls.
//
// - Notifications of its children (WM_COMMAND, WM_NOTIFY, the owner-draw
//   messages, WM_CTLCOLOR*, WM_HSCROLL, WM_VSCROLL) go on to the picture
//   box's own parent, so the window that holds the box handles its controls
//   as if they were its own (an edit box's white background comes from the
//   window's WM_CTLCOLOREDIT).
// - A left-button press on the picture itself drags the top-level window, as
//   a press on a title bar would.
// - WS_CLIPSIBLINGS and WS_CLIPCHILDREN: it never paints over its children
//   nor over a sibling above it in the Z order (LoginWindow's 编辑框1 lies on
//   图片框1 as a sibling). Child windows are linked below their earlier
//   siblings, so such a sibling is created before the picture box, or raised
//   afterwards with SetWindowPos(sibling, HWND_TOP, ...).
#pragma once

#include <windows.h>

#include "ui/picture_ids.h"

// Creates a visible picture box, a child of parent with control id id, at x,
// y (parent's client coordinates), width x height, showing picture. Parts of
// the box the picture does not cover are filled with the window colour.
// Returns nullptr when the window cannot be created.
HWND CreatePictureBox(HWND parent, int id, int x, int y, int width, int height, Picture picture);

