// Window classes and control IDs of the client's windows. The end-to-end
// tests find windows by class name and controls by these IDs.
#pragma once

constexpr char kMainWindowClass[] = "MosunMainWindow";
constexpr char kLoginWindowClass[] = "MosunLoginWindow";
constexpr char kRegisterWindowClass[] = "MosunRegisterWindow";
constexpr char kLogWindowClass[] = "MosunLogWindow";

namespace MainControl {
enum : int {
  标签1 = 1001,
  透明标签1 = 1002,
  图形按钮3 = 1003,
  图形按钮2 = 1004,
  图形按钮1 = 1005,
  超级列表框1 = 1010,
  透明标签4 = 1011,
  分组框3 = 1020,
  标签3 = 1021,
  组合框2 = 1022,
  选择框3 = 1023,
  选择框4 = 1024,
  标签5 = 1025,
  编辑框2 = 1026,
  按钮_取手机号 = 1027,
  编辑框7 = 1028,
  按钮_指定取手机号 = 1029,
  分组框2 = 1040,
  列表框1 = 1041,
  编辑框1 = 1042,
  选择框2 = 1043,
  按钮_清空手机号 = 1044,
  选择框1 = 1045,
  按钮_使用此手机号操作 = 1046,
  分组框1 = 1060,
  组合框1 = 1061,
  按钮_更新项目 = 1062,
  标签4 = 1063,
  余额 = 1064,
  项目ID = 1065,
  项目名称 = 1066,
  透明标签2 = 1067,
  透明标签3 = 1068,
  列表框_输出 = 1080,
};
}  // namespace MainControl

namespace LoginControl {
enum : int {
  图片框1 = 2001,
  编辑框1 = 2002,
  编辑框2 = 2003,
  登录按钮 = 2004,
  图形按钮2 = 2005,
  图形按钮1 = 2006,
  状态行 = 2007,
};
}  // namespace LoginControl

namespace RegisterControl {
enum : int {
  图片框1 = 3001,
  编辑框_注册账号 = 3002,
  编辑框_注册密码 = 3003,
  编辑框_注册邮箱 = 3004,
  图形按钮_注册 = 3005,
  图形按钮_已有账号 = 3006,
  图形按钮1 = 3007,
  状态行 = 3008,
};
}  // namespace RegisterControl

namespace LogControl {
enum : int {
  列表框_日志 = 5001,
};
}  // namespace LogControl
