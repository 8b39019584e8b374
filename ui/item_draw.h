// Items that the program draws in its owner-drawn drop-down lists and list
// boxes, in the colours of their role: an unselected item in what the parent
// answers to WM_CTLCOLORLISTBOX (the row's own colours, or the skin's field
// colours where the skin engine answers), a selected one in the skin's
// selection colours (common/skin_messages.h) or, without a skin, the
// system's. Never SetSysColors: that would recolour every program.
#pragma once

#include <windows.h>

#include <string>

// Sets the item's text and background colours in its DC and fills the item
// with its background; returns false for an item that draws nothing more
// (no item: an empty face).
bool DrawItemBackground(const DRAWITEMSTRUCT& item);

// The item's text as the control holds it.
std::string ItemText(const DRAWITEMSTRUCT& item);

// An item drawn as its plain text, on one line, cut with an ellipsis.
void DrawTextItem(const DRAWITEMSTRUCT& item);

// The rectangle left for an item's text, inside its margins.
RECT ItemTextRoom(const DRAWITEMSTRUCT& item);

// Draws text on one line in the room, in the colour given, cut with an
// ellipsis; returns the width it took.
int DrawItemText(HDC dc, const std::string& text, RECT room, COLORREF colour);

// A colour between the item's text and background colours, for what is said
// beside the item's main text.
COLORREF SecondaryTextColour(HDC dc);
