// Picture boxes: a window class of our own that paints one picture, passes
// its children's notifications to its parent and drags its top-level window.
#include "ui/picture_box.h"

#include "ui/png_image.h"

namespace {

constexpr char kClassName[] = "MosunPictureBox";

struct BoxState {
  Image picture;
};

BoxState* StateOf(HWND box) { return reinterpret_cast<BoxState*>(GetWindowLongPtrA(box, 0)); }

void Paint(HWND box, HDC dc) {
  RECT client;
  GetClientRect(box, &client);
  BoxState* state = StateOf(box);
  const Image* picture = state ? &state->picture : nullptr;
  if (!picture || !*picture || !picture->Opaque() || picture->Width() < client.right ||
      picture->Height() < client.bottom) {
    FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
  }
  if (picture) {
    DrawImage(dc, *picture, 0, 0);
  }
}

bool IsChildNotification(UINT message) {
  switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_COMPAREITEM:
    case WM_DELETEITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_HSCROLL:
    case WM_VSCROLL:
      return true;
    default:
      return message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC;
  }
}

LRESULT CALLBACK BoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
  if (IsChildNotification(message)) {
    HWND parent = GetParent(box);
    if (parent) {
      return SendMessageA(parent, message, wParam, lParam);
    }
    return DefWindowProcA(box, message, wParam, lParam);
  }
  switch (message) {
    case WM_NCCREATE: {
      auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
      auto* state = new BoxState;
      state->picture = LoadPicture(static_cast<Picture>(reinterpret_cast<INT_PTR>(create->lpCreateParams)));
      SetWindowLongPtrA(box, 0, reinterpret_cast<LONG_PTR>(state));
      break;
    }
    case WM_NCDESTROY:
      delete StateOf(box);
      SetWindowLongPtrA(box, 0, 0);
      break;
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT covers every pixel
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(box, &paint);
      if (dc) {
        Paint(box, dc);
      }
      EndPaint(box, &paint);
      return 0;
    }
    case WM_PRINTCLIENT:
      Paint(box, reinterpret_cast<HDC>(wParam));
      return 0;
    case WM_LBUTTONDOWN: {
      // Hand the press to the top-level window as one on its caption: the
      // system's move loop takes over until the button is released.
      HWND top = GetAncestor(box, GA_ROOT);
      POINT point = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      ClientToScreen(box, &point);
      ReleaseCapture();
      SendMessageA(top, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(point.x, point.y));
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcA(box, message, wParam, lParam);
}

bool RegisterBoxClass(HINSTANCE instance) {
  WNDCLASSEXA existing = {};
  existing.cbSize = sizeof existing;
  if (GetClassInfoExA(instance, kClassName, &existing)) {
    return true;
  }
  WNDCLASSEXA wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = BoxProc;
  wc.cbWndExtra = sizeof(LONG_PTR);
  wc.hInstance = instance;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.lpszClassName = kClassName;
  return RegisterClassExA(&wc) != 0;
}

}  // namespace

HWND CreatePictureBox(HWND parent, int id, int x, int y, int width, int height, Picture picture) {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  if (!RegisterBoxClass(instance)) {
    return nullptr;
  }
  return CreateWindowExA(0, kClassName, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, x, y, width,
                         height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance,
                         reinterpret_cast<void*>(static_cast<INT_PTR>(picture)));
}
