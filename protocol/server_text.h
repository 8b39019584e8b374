// Texts the server chose, made fit for where the client shows them. A server
// text is outside input: a control byte in it would start a new line in the
// log's file record (forging lines the client never wrote) or reach the
// screen as a box; a text of megabytes would make a box larger than the
// screen. Every cut falls on a character boundary (GBK).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// A "msg" longer than this is cut in its log line and ends with "…".
constexpr std::size_t kMaxLoggedTextBytes = 1024;
// The information box of a reply that is no JSON shows at most this many
// lines of this many bytes, broken by the client.
constexpr std::size_t kMaxBoxLines = 16;
constexpr std::size_t kMaxBoxLineBytes = 64;

// Each byte below 0x20, and 0x7F, as one space; everything else byte for
// byte. (No GBK trail byte is in that range, so no character is split.)
std::string WithoutControlBytes(std::string_view text);

// For the activity log: control bytes as spaces, cut at kMaxLoggedTextBytes.
std::string TextForLog(std::string_view text);

// For an information box: the text's own line breaks (CR LF, LF or CR) kept,
// other control bytes as spaces, each line broken every kMaxBoxLineBytes
// bytes; at most kMaxBoxLines lines, and when anything was left out a last
// line "…（共 N 字节）" with the whole text's length.
std::string TextForBox(std::string_view text);
