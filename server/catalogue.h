// What the demo platform offers: its projects (the outside services whose
// verification codes it receives or for which it sends SMS) and the carriers'
// number prefixes its number pool is drawn from.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace mosun_server {

enum class ProjectKind { kReceive, kSend };

struct Project {
  std::string_view id;    // "1001"
  std::string_view name;  // UTF-8
  ProjectKind kind;
  int priceCents;  // charged for each use of a number
};

std::span<const Project> Projects();
// Nothing when no project has that id.
const Project* FindProject(std::string_view id);
// The "project" member of the project-list reply: every project as
// id[-]name[-]kind, each followed by [*]; the kind is 接收 or 发送.
std::string ProjectListText();
// The simulated SMS a receiving project's service sends: 【name】 and the code.
std::string VerificationSms(const Project& project, std::string_view code);

struct Carrier {
  std::string_view name;  // 移动, 联通, 电信
  std::span<const std::string_view> prefixes;
};
std::span<const Carrier> Carriers();

// Balance in cents as the client shows it: "10.00", "0.50", "-1.20".
std::string MoneyText(long long cents);

}  // namespace mosun_server
