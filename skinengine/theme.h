// The skin in force, as the painters use it: the parsed skin plus the GDI
// brushes that WM_CTLCOLOR* answers hand out. A theme is never destroyed
// while the process runs: a control may keep a brush it was answered with
// until it next asks, so a replaced theme stays alive (a few handles each).
#pragma once

#include <windows.h>

#include "common/owners.h"
#include "skinengine/skin_file.h"

struct Theme {
  Skin skin;
  UniqueBrush window;
  UniqueBrush field;
  UniqueBrush selection;

  COLORREF Colour(SkinColour c) const { return static_cast<COLORREF>(skin.Colour(c)); }
  int Metric(SkinMetric m) const { return skin.Metric(m); }
};

