// The reply dispatcher: every message the server sends is handed here as text
// (GBK, already cut at its first zero byte) and acts by its "code" alone, then
// through the "msg" rules.
#pragma once

#include <string>

class ReplyView;

// The user id of the last "login" reply; empty until then. Written only by
// DispatchReply.
extern std::string g_uid;

void DispatchReply(ReplyView& view, const std::string& text);
void HandleNumberReply(ReplyView& view, const std::string& text);
void HandleSmsReply(ReplyView& view, const std::string& text);
void HandleProjectListReply(ReplyView& view, const std::string& text);
