// The rows follow the window's layout tables in their order: title bar,
// received SMS and notice, number area, operation area, project area, log.
// Places under a group box are relative to the group box.
#include "ui/main_window_layout.h"

#include "ui/control_ids.h"

namespace {

using namespace MainControl;

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

constexpr const char* kCarriers[] = {"移动", "联通", "电信"};

// clang-format off
constexpr ColumnSpec kSmsColumns[] = {
    //  title        width  alignment
    {"项目代码",      100,  LVCFMT_LEFT},
    {"手机号",        120,  LVCFMT_CENTER},
    {"短信内容",      600,  LVCFMT_LEFT},
};

constexpr ControlSpec kMainControls[] = {
    //      control                 kind                     x    y    w    h
    // Title bar
    Control(标签1,                  Kind::PictureBox,        0,   0, 832,  35).Shows(Picture::MainTitle),
    Control(透明标签1,              Kind::TransparentLabel,  8,   8,  72,  32),
    Control(图形按钮3,              Kind::PictureButton,   724,   0,  35,  35).Faces(kMainMinimizeFaces),
    Control(图形按钮2,              Kind::PictureButton,   759,   0,  35,  35).Faces(kMainMaximizeFaces),
    Control(图形按钮1,              Kind::PictureButton,   794,   0,  35,  35).Faces(kMainCloseFaces),
    // Received SMS and notice. White under every row: red on a grey text
    // background is unreadable.
    Control(超级列表框1,            Kind::ListView,          4,  44, 820, 204).Style(LVS_OWNERDATA)
        .ListViewExStyle(LVS_EX_GRIDLINES).Columns(kSmsColumns)
        .TextColour(kRed).BackColour(kWhite).FillColour(kWhite),
    Control(透明标签4,              Kind::TransparentLabel, 72, 248, 680,  36).TextColour(kRed)
        .Font(ControlFont::YaHei16),
    // Number area
    Control(分组框3,                Kind::GroupBox,          3, 286, 256, 136).Text("取号区"),
    Control(标签3,                  Kind::Label,             8,  30,  56,  20).Under(分组框3).Text("运营商"),
    Control(组合框2,                Kind::ComboList,        63,  30,  80,  20).Under(分组框3).Items(kCarriers)
        .Selected(0),
    Control(选择框3,                Kind::CheckBox,        160,  18,  80,  20).Under(分组框3).Text("指定运营商"),
    Control(选择框4,                Kind::CheckBox,        160,  48,  80,  20).Under(分组框3).Text("指定号段"),
    Control(标签5,                  Kind::Label,             8,  66,  56,  20).Under(分组框3).Text("号码段"),
    Control(编辑框2,                Kind::Edit,             63,  66,  86,  20).Under(分组框3).Style(WS_BORDER),
    Control(按钮_取手机号,          Kind::Button,          160,  72,  88,  24).Under(分组框3).Text("随机取手机号"),
    Control(编辑框7,                Kind::Edit,              8, 104, 144,  24).Under(分组框3).Style(WS_BORDER),
    Control(按钮_指定取手机号,      Kind::Button,          160, 104,  88,  24).Under(分组框3).Text("指定取手机号"),
    // Operation area
    Control(分组框2,                Kind::GroupBox,        267, 288, 557, 136).Text("操作区"),
    Control(列表框1,                Kind::ListBox,           8,  16, 250,  85).Under(分组框2).Style(WS_BORDER)
        .TextColour(kBlue).BackColour(kWhite),
    Control(编辑框1,                Kind::MultiLineEdit,   277,  13, 250,  85).Under(分组框2).Style(WS_BORDER),
    Control(选择框2,                Kind::CheckBox,          8, 102, 144,  24).Under(分组框2).Text("选中自动复制")
        .Style(BS_FLAT).TextColour(kRed).Checked(),
    Control(按钮_清空手机号,        Kind::Button,          170, 101,  88,  25).Under(分组框2).Text("清空手机号"),
    Control(选择框1,                Kind::CheckBox,        277,  99, 112,  24).Under(分组框2).Text("选中即为发短信")
        .TextColour(kRed).Disabled(),
    Control(按钮_使用此手机号操作,  Kind::Button,          407,  98, 120,  25).Under(分组框2)
        .Text("使用此手机号操作"),
    // Project area and the captions beside it
    Control(分组框1,                Kind::GroupBox,          4, 432, 820,  72).Text("项目操作"),
    Control(组合框1,                Kind::ComboList,         8,  16, 420,  24).Under(分组框1)
        .Font(ControlFont::YaHei14),
    Control(按钮_更新项目,          Kind::Button,          432,  16,  88,  24).Under(分组框1).Text("更新项目"),
    Control(标签4,                  Kind::Label,           573,  27, 104,  24).Under(分组框1).Text("帐号余额")
        .Shows(Picture::LabelBackground),
    Control(余额,                   Kind::Label,           676,  27, 112,  24).Under(分组框1)
        .Font(ControlFont::Underlined12).Shows(Picture::LabelBackground),
    Control(项目ID,                 Kind::Label,           157,  50, 112,  16).Under(分组框1)
        .Shows(Picture::LabelBackground),
    Control(项目名称,               Kind::Label,           422,  50, 112,  16).Under(分组框1)
        .Shows(Picture::LabelBackground),
    Control(透明标签2,              Kind::TransparentLabel, 15, 482, 152,  16).Text("项目代码[ProjectNumber]:"),
    Control(透明标签3,              Kind::TransparentLabel,291, 482, 152,  16).Text("项目名称[ProjectName]:"),
    // Activity log
    Control(列表框_输出,            Kind::ListBox,           5, 510, 820, 120).Style(WS_BORDER)
        .TextColour(kBlack).BackColour(kWhite),
};
// clang-format on

}  // namespace

std::span<const ControlSpec> MainWindowControls() { return kMainControls; }
