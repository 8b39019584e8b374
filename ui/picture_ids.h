// Resource ids of the client's pictures and of the program icon. The pictures
// are PNG resources of the custom type "PNG" (resources/pictures.rc, drawn by
// tools/gen_pictures.py); the resource compiler reads this file too, so the
// ids are macros for it and an enum class for the code.
#pragma once

#define MOSUN_ICON_PROGRAM 1

// LoginWindow and RegisterWindow (400 x 300 backgrounds, faces of their buttons)
#define MOSUN_PNG_LOGIN_BACKGROUND 101
#define MOSUN_PNG_REGISTER_BACKGROUND 102
#define MOSUN_PNG_LOGIN_BUTTON_NORMAL 103
#define MOSUN_PNG_LOGIN_BUTTON_HOVER 104
#define MOSUN_PNG_LOGIN_BUTTON_PRESSED 105
#define MOSUN_PNG_SIGNUP_BUTTON_NORMAL 106
#define MOSUN_PNG_SIGNUP_BUTTON_HOVER 107
#define MOSUN_PNG_SIGNUP_BUTTON_PRESSED 108
#define MOSUN_PNG_REGISTER_BUTTON_NORMAL 109
#define MOSUN_PNG_REGISTER_BUTTON_HOVER 110
#define MOSUN_PNG_REGISTER_BUTTON_PRESSED 111
#define MOSUN_PNG_HAVE_ACCOUNT_BUTTON_NORMAL 112
#define MOSUN_PNG_HAVE_ACCOUNT_BUTTON_HOVER 113
#define MOSUN_PNG_HAVE_ACCOUNT_BUTTON_PRESSED 114
#define MOSUN_PNG_DIALOG_CLOSE_NORMAL 115
#define MOSUN_PNG_DIALOG_CLOSE_HOVER 116
#define MOSUN_PNG_DIALOG_CLOSE_PRESSED 117

// MainWindow (title strip, its three buttons, the label background)
#define MOSUN_PNG_MAIN_TITLE 120
#define MOSUN_PNG_MAIN_MINIMIZE_NORMAL 121
#define MOSUN_PNG_MAIN_MINIMIZE_HOVER 122
#define MOSUN_PNG_MAIN_MINIMIZE_PRESSED 123
#define MOSUN_PNG_MAIN_MAXIMIZE_NORMAL 124
#define MOSUN_PNG_MAIN_CLOSE_NORMAL 125
#define MOSUN_PNG_MAIN_CLOSE_HOVER 126
#define MOSUN_PNG_MAIN_CLOSE_PRESSED 127
#define MOSUN_PNG_LABEL_BACKGROUND 128

#ifndef RC_INVOKED

// The resource type of the pictures.
inline constexpr char kPictureResourceType[] = "PNG";

// The program icon (16, 32, 48 and 256 pixels), for the window classes.
inline constexpr int kProgramIcon = MOSUN_ICON_PROGRAM;

enum class Picture : int {
  // LoginWindow's 图片框1: title, user and lock icons, the frames of 编辑框1 and
  // 编辑框2 and the two buttons drawn where they are.
  LoginBackground = MOSUN_PNG_LOGIN_BACKGROUND,
  // RegisterWindow's 图片框1: title, user, lock and envelope icons, three fields.
  RegisterBackground = MOSUN_PNG_REGISTER_BACKGROUND,
  // 登录按钮 (103 x 42), filled: the main action of LoginWindow.
  LoginButtonNormal = MOSUN_PNG_LOGIN_BUTTON_NORMAL,
  LoginButtonHover = MOSUN_PNG_LOGIN_BUTTON_HOVER,
  LoginButtonPressed = MOSUN_PNG_LOGIN_BUTTON_PRESSED,
  // 注册 on LoginWindow (图形按钮2, 103 x 42), outlined: the second action there.
  SignUpButtonNormal = MOSUN_PNG_SIGNUP_BUTTON_NORMAL,
  SignUpButtonHover = MOSUN_PNG_SIGNUP_BUTTON_HOVER,
  SignUpButtonPressed = MOSUN_PNG_SIGNUP_BUTTON_PRESSED,
  // 注册 on RegisterWindow (图形按钮_注册, 103 x 42), filled: its main action.
  RegisterButtonNormal = MOSUN_PNG_REGISTER_BUTTON_NORMAL,
  RegisterButtonHover = MOSUN_PNG_REGISTER_BUTTON_HOVER,
  RegisterButtonPressed = MOSUN_PNG_REGISTER_BUTTON_PRESSED,
  // 已有帐号 (图形按钮_已有账号, 127 x 40), outlined.
  HaveAccountButtonNormal = MOSUN_PNG_HAVE_ACCOUNT_BUTTON_NORMAL,
  HaveAccountButtonHover = MOSUN_PNG_HAVE_ACCOUNT_BUTTON_HOVER,
  HaveAccountButtonPressed = MOSUN_PNG_HAVE_ACCOUNT_BUTTON_PRESSED,
  // 图形按钮1 of both dialogs (35 x 35 at 363,0 of 图片框1): the close cross.
  DialogCloseNormal = MOSUN_PNG_DIALOG_CLOSE_NORMAL,
  DialogCloseHover = MOSUN_PNG_DIALOG_CLOSE_HOVER,
  DialogClosePressed = MOSUN_PNG_DIALOG_CLOSE_PRESSED,
  // 标签1 of MainWindow: the 832 x 35 title strip with logo and caption.
  MainTitle = MOSUN_PNG_MAIN_TITLE,
  // 图形按钮3, 图形按钮2 and 图形按钮1 of MainWindow (35 x 35 at 724, 759, 794):
  // the dash, the square (normal only, dimmed: maximising is not offered) and
  // the cross, each cut from the strip where it sits.
  MainMinimizeNormal = MOSUN_PNG_MAIN_MINIMIZE_NORMAL,
  MainMinimizeHover = MOSUN_PNG_MAIN_MINIMIZE_HOVER,
  MainMinimizePressed = MOSUN_PNG_MAIN_MINIMIZE_PRESSED,
  MainMaximizeNormal = MOSUN_PNG_MAIN_MAXIMIZE_NORMAL,
  MainCloseNormal = MOSUN_PNG_MAIN_CLOSE_NORMAL,
  MainCloseHover = MOSUN_PNG_MAIN_CLOSE_HOVER,
  MainClosePressed = MOSUN_PNG_MAIN_CLOSE_PRESSED,
  // Behind 标签4, 余额, 项目ID and 项目名称 (209 x 29): a light tint with an
  // accent bar at the left and no frame, so it may be cut to the label's size
  // from its top-left corner or stretched over it.
  LabelBackground = MOSUN_PNG_LABEL_BACKGROUND,
};

// The colour of the 1-pixel frame that LoginWindow and RegisterWindow show
// around their picture box (the window's own background), as a COLORREF.
inline constexpr unsigned long kDialogFrameColour = 0x482C0Aul;  // RGB(10, 44, 72)

#endif
