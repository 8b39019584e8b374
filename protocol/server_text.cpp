#include "protocol/server_text.h"

#include <vector>

#include "protocol/gbk.h"

namespace {

bool IsControlByte(unsigned char b) { return b < 0x20 || b == 0x7F; }

}  // namespace

std::string WithoutControlBytes(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (IsControlByte(static_cast<unsigned char>(c))) c = ' ';
  return out;
}

std::string TextForLog(std::string_view text) {
  std::size_t cut = GbkCutPoint(text, kMaxLoggedTextBytes);
  std::string out = WithoutControlBytes(text.substr(0, cut));
  if (cut < text.size()) out += "…";
  return out;
}

std::string TextForBox(std::string_view text) {
  std::vector<std::string_view> lines;
  bool cut = false;
  std::size_t at = 0;
  // Pieces between line breaks, each broken into lines of at most
  // kMaxBoxLineBytes; stops as soon as one more line would not be shown.
  while (at <= text.size()) {
    std::size_t lineEnd = text.find_first_of("\r\n", at);
    if (lineEnd == std::string_view::npos) lineEnd = text.size();
    std::string_view piece = text.substr(at, lineEnd - at);
    do {
      if (lines.size() == kMaxBoxLines) {
        cut = true;
        break;
      }
      std::size_t length = GbkCutPoint(piece, kMaxBoxLineBytes);
      lines.push_back(piece.substr(0, length));
      piece.remove_prefix(length);
    } while (!piece.empty());
    if (cut || lineEnd == text.size()) break;
    at = lineEnd + (text.compare(lineEnd, 2, "\r\n") == 0 ? 2 : 1);
    if (at == text.size()) break;  // a break at the very end opens no line
  }
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += WithoutControlBytes(lines[i]);
  }
  if (cut) out += "\n…（共 " + std::to_string(text.size()) + " 字节）";
  return out;
}
