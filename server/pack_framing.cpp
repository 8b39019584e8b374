// Pack framing of the demo server (see pack_framing.h).
#include "server/pack_framing.h"

namespace mosun_server {

std::string EncodePack(std::string_view body) {
  if (body.empty() || body.size() > kMaxPackSize) return {};
  const uint32_t header = (kPackHeaderFlag << 22) | static_cast<uint32_t>(body.size());
  std::string pack;
  pack.reserve(kPackHeaderSize + body.size());
  for (int i = 0; i < 4; ++i) pack.push_back(static_cast<char>((header >> (8 * i)) & 0xFF));
  pack.append(body);
  return pack;
}

void PackReader::Append(const char* data, size_t size) {
  if (broken_) return;
  // Drop what was already taken out before the buffer grows again, so a
  // long-lived connection does not keep every pack it ever received.
  if (start_ > 0 && start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  } else if (start_ > 65536 && start_ > buffer_.size() / 2) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  buffer_.append(data, size);
}

PackReader::Result PackReader::Next(std::string& body) {
  if (broken_) return Result::kBadHeader;
  if (Buffered() < kPackHeaderSize) return Result::kNeedMore;
  const auto* p = reinterpret_cast<const unsigned char*>(buffer_.data() + start_);
  const uint32_t header = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
  const uint32_t flag = header >> 22;
  const uint32_t length = header & kMaxPackSize;
  if (flag != kPackHeaderFlag || length == 0) {
    // A length above kMaxPackSize cannot be written in 22 bits: the only
    // lengths to refuse are 0 and those the flag check already caught.
    broken_ = true;
    buffer_.clear();
    start_ = 0;
    return Result::kBadHeader;
  }
  if (Buffered() < kPackHeaderSize + length) return Result::kNeedMore;
  body.assign(buffer_, start_ + kPackHeaderSize, length);
  start_ += kPackHeaderSize + length;
  return Result::kPack;
}

}  // namespace mosun_server
