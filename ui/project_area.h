// The project area of MainWindow (分组框1): opening and picking in the
// project list 组合框1, 按钮_更新项目, and the chosen project that the other
// areas read (the captions of 项目ID and 项目名称, the check of 选择框1).
#pragma once

#include <string>
#include <vector>

#include "ui/window_table.h"

// A ProjectEntry split at every "[-]" that starts on a character boundary
// (the second byte of a GBK character may be '['). Empty pieces between two
// separators count; an empty remainder after the last one does not.
std::vector<std::string> SplitProjectEntry(const std::string& entry);

// The kind that marks an SMS-sending project.
inline constexpr char kSendingKind[] = "发送";

void On组合框1ListAboutToDropDown(const ControlEvent& event);
void On组合框1ItemPicked(const ControlEvent& event);
void On按钮_更新项目Clicked(const ControlEvent& event);
