// The messages the benchmarks measure, built once in GBK (what JsonMessage
// reads), UTF-16 (its Unicode-level entry) and UTF-8 (what the peers read):
// a login reply, a "receive" message with Chinese text, and a "pall" reply of
// about 1 MB listing 20,000 projects.
#pragma once

#include <string>

#include "protocol/gbk.h"

struct BenchMessage {
  std::string gbk;
  std::u16string utf16;
  std::string utf8;
};

inline std::string Utf16ToUtf8(const std::u16string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); i++) {
    unsigned c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size()) c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

inline BenchMessage MakeMessage(const std::string& gbk) {
  BenchMessage m{gbk, GbkToUnicode(gbk), {}};
  m.utf8 = Utf16ToUtf8(m.utf16);
  return m;
}

inline const BenchMessage& LoginReply() {
  static const BenchMessage m =
      MakeMessage(R"({"code":"login","uid":"100015","money":"12.50","msg":"登陆成功"})");
  return m;
}

inline const BenchMessage& ReceiveMessage() {
  static const BenchMessage m = MakeMessage(
      R"({"code":"receive","pid":"1001","number":"13800138000",)"
      R"("msg":"【墨隼科技】您的验证码是 482913，5分钟内有效。请勿将验证码告诉他人，如非本人操作请忽略本短信。"})");
  return m;
}

inline const BenchMessage& ProjectListReply() {
  static const BenchMessage m = [] {
    const char* kinds[] = {"接收", "发送"};
    const char* names[] = {"某某平台注册验证码（新用户专享通道）", "在线商城登录短信验证服务项目名称",
                           "游戏账号绑定手机号码验证与找回密码", "社交软件实名认证及安全中心验证码"};
    std::string project;
    for (int i = 0; i < 20000; i++) {
      project += std::to_string(100000 + i) + "[-]" + names[i % 4] + "[-]" + kinds[i % 7 == 0] + "[*]";
    }
    return MakeMessage(R"({"code":"pall","msg":"","project":")" + project + "\"}");
  }();
  return m;
}
