// The pack framing of the demo server: every message is one pack, a 4-byte
// little-endian header (flag << 22) | length followed by `length` body bytes.
// The flag is the pack header flag 1023; the length is 1 to 0x3FFFFF.
//
// This is the server's own small copy of the framing, kept behind two names
// (EncodePack and PackReader) so that it can give way to the shared codec of
// the pack socket library without touching the rest of the server.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mosun_server {

constexpr uint32_t kPackHeaderFlag = 1023;
constexpr uint32_t kMaxPackSize = 0x3FFFFF;
constexpr size_t kPackHeaderSize = 4;

// Header and body of one pack; empty when the body is empty or longer than
// kMaxPackSize (no such pack can be sent).
std::string EncodePack(std::string_view body);

// Cuts a byte stream into pack bodies. Bytes go in as they arrive, in pieces
// of any size; whole bodies come out in order.
class PackReader {
 public:
  enum class Result {
    kNeedMore,  // no whole pack buffered yet
    kPack,      // one body taken out
    kBadHeader  // wrong flag, or a length of 0 or above kMaxPackSize
  };

  void Append(const char* data, size_t size);
  // Takes the next whole body out into `body`. After kBadHeader the stream is
  // lost: every later call answers kBadHeader again.
  Result Next(std::string& body);
  // Bytes received but not yet taken out as a body.
  size_t Buffered() const { return buffer_.size() - start_; }

 private:
  std::string buffer_;
  size_t start_ = 0;  // where the unread bytes begin
  bool broken_ = false;
};

}  // namespace mosun_server
