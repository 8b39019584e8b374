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

// An item of 组合框1, or its closed face, as users read it: a project's
// name, then its id and kind beside it ("淘宝", then "1001 · 接收"); the
// prompt and an entry of fewer than three pieces as they are. The item's
// text stays the server's entry.
void DrawProjectItem(const DRAWITEMSTRUCT& item);
// What is drawn beside a project's name.
std::string ProjectDetails(const std::vector<std::string>& pieces);

void On组合框1ListAboutToDropDown(const ControlEvent& event);
void On组合框1ItemPicked(const ControlEvent& event);
// The keys change the selection of a closed list without a pick to confirm
// it; while the list is open the pick (or none) decides.
void On组合框1SelectionChanged(const ControlEvent& event);
void On按钮_更新项目Clicked(const ControlEvent& event);
