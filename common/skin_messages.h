// What the program asks the skin engine through its windows, by registered
// message (both sides register the name; without the engine nobody answers
// and the default procedure returns 0).
#pragma once

// Sent to the parent of a control whose items the program draws, for a
// selected item: wParam is the item's DC. The engine, where it skins the
// parent, sets the skin's selection text and background colours in the DC
// and returns the brush of the selection colour; otherwise the answer is 0
// and the program uses the system's selection colours. (Unselected items take
// their colours from WM_CTLCOLORLISTBOX, which the engine already answers.)
inline constexpr char kSelectionColoursMessage[] = "SkinH_SelectionColours";
