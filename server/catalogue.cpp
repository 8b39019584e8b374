// The demo platform's projects and carriers (see catalogue.h).
#include "server/catalogue.h"

#include <cstdio>

namespace mosun_server {
namespace {

constexpr Project kProjects[] = {
    {"1001", "淘宝", ProjectKind::kReceive, 50},
    {"1002", "短信测试", ProjectKind::kSend, 10},
    {"1003", "京东", ProjectKind::kReceive, 50},
    {"1004", "微信", ProjectKind::kReceive, 100},
    {"1005", "支付宝", ProjectKind::kReceive, 80},
    {"1006", "抖音", ProjectKind::kReceive, 40},
    {"1007", "美团", ProjectKind::kReceive, 40},
    {"1008", "群发通知", ProjectKind::kSend, 20},
};

constexpr std::string_view kMobile[] = {"134", "135", "136", "137", "138", "139", "147", "150", "151", "152",
                                        "157", "158", "159", "178", "182", "183", "184", "187", "188"};
constexpr std::string_view kUnicom[] = {"130", "131", "132", "155", "156", "185", "186", "145", "176"};
constexpr std::string_view kTelecom[] = {"133", "153", "177", "180", "181", "189"};

constexpr Carrier kCarriers[] = {
    {"移动", kMobile},
    {"联通", kUnicom},
    {"电信", kTelecom},
};

}  // namespace

std::span<const Project> Projects() { return kProjects; }

const Project* FindProject(std::string_view id) {
  for (const Project& project : kProjects)
    if (project.id == id) return &project;
  return nullptr;
}

std::string ProjectListText() {
  std::string text;
  for (const Project& project : kProjects) {
    text.append(project.id).append("[-]").append(project.name).append("[-]");
    text.append(project.kind == ProjectKind::kSend ? "发送" : "接收");
    text.append("[*]");
  }
  return text;
}

std::string VerificationSms(const Project& project, std::string_view code) {
  std::string sms = "【";
  sms.append(project.name).append("】您的验证码是 ").append(code).append("，5分钟内有效。");
  return sms;
}

std::span<const Carrier> Carriers() { return kCarriers; }

std::string MoneyText(long long cents) {
  const unsigned long long magnitude = cents < 0 ? 0ULL - static_cast<unsigned long long>(cents) : cents;
  char text[32];
  std::snprintf(text, sizeof text, "%s%llu.%02llu", cents < 0 ? "-" : "", magnitude / 100, magnitude % 100);
  return text;
}

}  // namespace mosun_server
