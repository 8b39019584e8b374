// Picture buttons: an owner-draw BUTTON with a subclass that paints its faces.
//
// The subclass paints in WM_PAINT itself rather than waiting for the parent's
// WM_DRAWITEM, so any parent works unchanged. The button's own code changes
// its pushed state in several ways (mouse, capture, space bar, BM_SETSTATE)
// and may draw through the parent directly; the subclass therefore compares
// the pushed state after every message with the state it last drew and
// repaints when they differ.
//
// A message can destroy the button while it is being handled (a click whose
// reaction destroys the window: MainWindow's close button). The state is
// therefore the window chain's to free (ui/window_chain.h): it counts the
// calls under way, WM_NCDESTROY only marks the link gone, and the last call
// to return frees the state.
#include "ui/picture_button.h"

#include "ui/png_image.h"
#include "ui/window_chain.h"

namespace {

struct ButtonState {
  Image normal;
  Image hover;
  Image pressed;
  bool hovering = false;
  bool drawnPushed = false;
  // As a dialog's buttons: no focus cue until the keyboard has been used in
  // the window (WM_UPDATEUISTATE clears UISF_HIDEFOCUS).
  bool focusCueHidden = true;
};

void FreeState(void* state) { delete static_cast<ButtonState*>(state); }

bool Pushed(HWND button) { return (SendMessageA(button, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0; }

const Image& FaceFor(const ButtonState& state, bool pushed) {
  if (pushed && state.pressed) {
    return state.pressed;
  }
  if (pushed) {
    return state.normal;
  }
  if (state.hovering && state.hover) {
    return state.hover;
  }
  return state.normal;
}

void Paint(HWND button, ButtonState& state, HDC dc) {
  bool pushed = Pushed(button);
  const Image& face = FaceFor(state, pushed);
  RECT client;
  GetClientRect(button, &client);
  if (!face.Opaque() || face.Width() < client.right || face.Height() < client.bottom) {
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
  }
  DrawImage(dc, face, 0, 0);
  if (GetFocus() == button && !state.focusCueHidden) {
    RECT cue = client;
    InflateRect(&cue, -kFocusCueInset, -kFocusCueInset);
    DrawFocusRect(dc, &cue);
  }
  state.drawnPushed = pushed;
}

void Repaint(HWND button) {
  InvalidateRect(button, nullptr, FALSE);
  UpdateWindow(button);
}

LRESULT ButtonProc(ChainLink& link, HWND button, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* state = static_cast<ButtonState*>(link.data);
  switch (message) {
    case WM_ERASEBKGND:
      return 1;  // the face covers the button
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(button, &paint);
      if (dc) {
        Paint(button, *state, dc);
      }
      EndPaint(button, &paint);
      return 0;
    }
    case WM_PRINTCLIENT:
      Paint(button, *state, reinterpret_cast<HDC>(wParam));
      return 0;
    case WM_MOUSEMOVE:
      if (!state->hovering) {
        state->hovering = true;
        TRACKMOUSEEVENT track = {};
        track.cbSize = sizeof track;
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = button;
        TrackMouseEvent(&track);
        // A move that arrives after the pointer has already gone: some
        // systems then track nothing and never report the leave.
        TRACKMOUSEEVENT query = {};
        query.cbSize = sizeof query;
        query.dwFlags = TME_QUERY;
        TrackMouseEvent(&query);
        if (query.hwndTrack != button || !(query.dwFlags & TME_LEAVE)) {
          PostMessageA(button, WM_MOUSELEAVE, 0, 0);
        }
        Repaint(button);
      }
      break;
    case WM_MOUSELEAVE:
      state->hovering = false;
      Repaint(button);
      break;
    case BM_GETSTATE:
      return CallNext(link, button, message, wParam, lParam);
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      LRESULT result = CallNext(link, button, message, wParam, lParam);
      Repaint(button);
      return result;
    }
    case WM_UPDATEUISTATE: {
      bool hidden = state->focusCueHidden;
      if (HIWORD(wParam) & UISF_HIDEFOCUS) {
        if (LOWORD(wParam) == UIS_SET) hidden = true;
        if (LOWORD(wParam) == UIS_CLEAR) hidden = false;
      }
      bool changed = hidden != state->focusCueHidden;
      state->focusCueHidden = hidden;
      LRESULT result = CallNext(link, button, message, wParam, lParam);
      if (changed) Repaint(button);
      return result;
    }
    case WM_ENABLE: {
      LRESULT result = CallNext(link, button, message, wParam, lParam);
      Repaint(button);
      return result;
    }
    case WM_NCDESTROY:  // the state is freed when the outermost call returns
      return CallNext(link, button, message, wParam, lParam);
    default:
      break;
  }
  LRESULT result = CallNext(link, button, message, wParam, lParam);
  if (!link.gone && Pushed(button) != state->drawnPushed) {
    Repaint(button);
  }
  return result;
}

}  // namespace

HWND CreatePictureButton(HWND parent, int id, int x, int y, int width, int height, const ButtonFaces& faces) {
  HWND button = CreateWindowExA(0, "BUTTON", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, x, y, width,
                                height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                GetModuleHandleA(nullptr), nullptr);
  if (!button) {
    return nullptr;
  }
  auto* state = new ButtonState;
  state->normal = LoadPicture(faces.normal);
  if (faces.hover) {
    state->hover = LoadPicture(*faces.hover);
  }
  if (faces.pressed) {
    state->pressed = LoadPicture(*faces.pressed);
  }
  if (!ChainWindowProc(button, ButtonProc, state, FreeState)) {
    delete state;
    DestroyWindow(button);
    return nullptr;
  }
  InvalidateRect(button, nullptr, FALSE);
  return button;
}
