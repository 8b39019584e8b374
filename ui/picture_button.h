// Picture buttons: BUTTON controls with BS_OWNERDRAW (so clicks, BM_CLICK,
// focus, the space bar and BN_CLICKED behave as a push button's) whose faces
// are pictures: normal, hover (the pointer is over it) and pressed.
//
// The button draws itself: a subclass paints the face in WM_PAINT and
// WM_PRINTCLIENT and repaints whenever the pointer enters or leaves or the
// pushed state changes. The parent has nothing to do; the WM_DRAWITEM that
// an owner-draw button still sends it now and then may be ignored.
//
// A focused button draws the dotted focus frame inside its edge once the
// keyboard has been used in its window (ui/keyboard.h), as push buttons do.
#pragma once

#include <windows.h>

#include <optional>

#include "ui/picture_ids.h"

// The faces of a picture button. A missing hover or pressed face falls back
// to the normal one. Faces are drawn at the button's top-left corner; they
// are meant to be opaque pictures of the button's size, cut from the
// background the button sits on.
// How far inside the button's edge the focus frame is drawn: inside the
// outline the faces draw one pixel in.
inline constexpr int kFocusCueInset = 4;

struct ButtonFaces {
  Picture normal;
  std::optional<Picture> hover;
  std::optional<Picture> pressed;
};

inline constexpr ButtonFaces kLoginButtonFaces{Picture::LoginButtonNormal, Picture::LoginButtonHover,
                                               Picture::LoginButtonPressed};
inline constexpr ButtonFaces kSignUpButtonFaces{Picture::SignUpButtonNormal, Picture::SignUpButtonHover,
                                                Picture::SignUpButtonPressed};
inline constexpr ButtonFaces kRegisterButtonFaces{Picture::RegisterButtonNormal, Picture::RegisterButtonHover,
                                                  Picture::RegisterButtonPressed};
inline constexpr ButtonFaces kHaveAccountButtonFaces{
    Picture::HaveAccountButtonNormal, Picture::HaveAccountButtonHover, Picture::HaveAccountButtonPressed};
inline constexpr ButtonFaces kDialogCloseFaces{Picture::DialogCloseNormal, Picture::DialogCloseHover,
                                               Picture::DialogClosePressed};
inline constexpr ButtonFaces kMainMinimizeFaces{Picture::MainMinimizeNormal, Picture::MainMinimizeHover,
                                                Picture::MainMinimizePressed};
inline constexpr ButtonFaces kMainMaximizeFaces{Picture::MainMaximizeNormal, std::nullopt, std::nullopt};
inline constexpr ButtonFaces kMainCloseFaces{Picture::MainCloseNormal, Picture::MainCloseHover,
                                             Picture::MainClosePressed};

// Creates a visible picture button, a child of parent with control id id,
// at x, y (parent's client coordinates), width x height. Returns nullptr when
// the window cannot be created. The button owns its decoded faces and frees
// them when it is destroyed.
HWND CreatePictureButton(HWND parent, int id, int x, int y, int width, int height, const ButtonFaces& faces);

