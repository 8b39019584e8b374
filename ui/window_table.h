// Windows are described, not coded: each window's controls are a table, one
// row per control, and CreateControls makes any window from its table.
#pragma once

#include <windows.h>

#include <span>

#include "ui/picture_button.h"

enum class Kind {
  Label,
  TransparentLabel,
  GroupBox,
  PictureBox,
  PictureButton,
  Button,
  CheckBox,
  ComboList,
  Edit,
  MultiLineEdit,
  Password,
  ListBox,
  ListView,
};

// Places are relative to the parent's client area. `parent` names an earlier
// row: under a group box (which forwards no notification of its children) a
// control is a child of the window at the group's place plus its own; under a
// picture box it is a real child of the picture box.
struct ControlSpec {
  int id;
  Kind kind;
  int x, y, w, h;
  const char* text = "";
  // A picture box's picture (faces.normal), or a picture button's faces.
  ButtonFaces faces = {};
  int parent = 0;
  DWORD style = 0;  // added to the kind's own styles
  DWORD exStyle = 0;
};

// Creates the controls in table order, giving each the font; returns false if
// one could not be made. Picture boxes are backgrounds: they go to the bottom
// of the Z order, below the controls that lie on them as siblings.
bool CreateControls(HWND window, std::span<const ControlSpec> table, HFONT font);

// The control of the window (or of a picture box inside it) with the ID.
HWND FindControl(HWND window, int id);
