// The number area (分组框3, obtaining numbers for the chosen project) and the
// operation area (分组框2, the numbers obtained and their use) of MainWindow.
// The requests go through protocol/requests.h; each may be refused here,
// with an information box and nothing sent.
#pragma once

#include <span>
#include <string>

#include "ui/window_table.h"

// CarrierPrefixTables: the first three digits of each carrier's numbers, in
// the order the random pick counts them. Index 0 "移动", 1 "联通"; any other
// index gives the "电信" list.
std::span<const char* const> CarrierPrefixes(int carrierIndex);

// The prefix a random value r picks from the carrier's list of n prefixes:
// the element at position 1 + (r mod n), counting from 1.
const char* PickCarrierPrefix(int carrierIndex, unsigned r);

// The refusal of a named-number request without a number.
inline constexpr char kMissingNumberText[] = "请先在指定号码框中输入要取的手机号！";

void On选择框3Clicked(const ControlEvent& event);
void On选择框4Clicked(const ControlEvent& event);
void On按钮_取手机号Clicked(const ControlEvent& event);
void On按钮_指定取手机号Clicked(const ControlEvent& event);
void On列表框1SelectionChanged(const ControlEvent& event);
void On按钮_清空手机号Clicked(const ControlEvent& event);
void On按钮_使用此手机号操作Clicked(const ControlEvent& event);
