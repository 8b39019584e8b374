// The pack framing on the wire, portable (no <windows.h>): the encoder that
// puts a header in front of a body and the incremental decoder that cuts a
// byte stream back into whole packs.
//
// A pack is a 4-byte little-endian header, (flag << 22) | length, followed by
// `length` body bytes. The flag is 10 bits (0 to 1023); the length is 22 bits
// and runs from 1 to the maximum pack size (at most 0x3FFFFF). A receiver
// whose own flag is 0 takes any flag; one with another flag refuses headers
// that carry a different one. A length of 0 or above the maximum is a protocol
// error. Both ends of the connection (the client library, the demo server and
// the test servers) use this one codec.
#ifndef MOSUN_PACKSOCKET_PACK_CODEC_H
#define MOSUN_PACKSOCKET_PACK_CODEC_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

namespace pack {

constexpr std::size_t kHeaderSize = 4;
constexpr std::uint32_t kMaxFlag = 0x3FF;              // 10 bits
constexpr std::uint32_t kMaxPackSizeLimit = 0x3FFFFF;  // 22 bits: 4,194,303
constexpr std::uint32_t kDefaultMaxPackSize = 0x40000;
constexpr std::uint32_t kDefaultFlag = 0;

using Bytes = std::span<const std::uint8_t>;

struct Header {
  std::uint32_t flag = 0;
  std::uint32_t length = 0;
};

// The header word for a flag and a length, without any check: both are cut
// to their bit widths.
constexpr std::uint32_t HeaderWord(std::uint32_t flag, std::uint32_t length) {
  return ((flag & kMaxFlag) << 22) | (length & kMaxPackSizeLimit);
}

// Reads the header at `p` (4 bytes).
inline Header ReadHeader(const std::uint8_t* p) {
  const std::uint32_t word = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                             std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
  return {word >> 22, word & kMaxPackSizeLimit};
}

// True when a body of `length` bytes may travel as one pack under `maxPackSize`
// (which is itself cut to 0x3FFFFF).
bool ValidLength(std::size_t length, std::uint32_t maxPackSize = kMaxPackSizeLimit);

// Writes the header for a body of `length` bytes into out[0..3]. False, and
// nothing written, when the flag exceeds 1023 or the length is not valid.
bool EncodeHeader(std::uint32_t flag, std::size_t length, std::uint8_t* out,
                  std::uint32_t maxPackSize = kMaxPackSizeLimit);

// Appends one whole pack (header and body) to `out`. False, with `out`
// unchanged, for an empty or oversized body or a flag above 1023.
bool AppendPack(std::vector<std::uint8_t>& out, Bytes body, std::uint32_t flag = kDefaultFlag,
                std::uint32_t maxPackSize = kMaxPackSizeLimit);
bool AppendPack(std::vector<std::uint8_t>& out, std::string_view body, std::uint32_t flag = kDefaultFlag,
                std::uint32_t maxPackSize = kMaxPackSizeLimit);

// One whole pack for `body`; empty when AppendPack would refuse it.
std::vector<std::uint8_t> FramePack(Bytes body, std::uint32_t flag = kDefaultFlag,
                                    std::uint32_t maxPackSize = kMaxPackSizeLimit);
std::vector<std::uint8_t> FramePack(std::string_view body, std::uint32_t flag = kDefaultFlag,
                                    std::uint32_t maxPackSize = kMaxPackSizeLimit);

enum class DecodeError {
  kNone,
  kFlagMismatch,  // our flag is not 0 and the header carries another one
  kEmptyPack,     // a header announcing 0 bytes
  kPackTooLarge,  // a header announcing more than the maximum pack size
};

// Text for an error, for logs ("flag mismatch" ...).
const char* DecodeErrorText(DecodeError error);

// Cuts a byte stream, fed in chunks of any size, into whole packs. A pack that
// lies whole inside the chunk is handed out as a view into the chunk (no copy);
// one that spans chunks is gathered in the decoder's own buffer, which grows
// as the pack's bytes arrive (never past its announced length: a header alone
// reserves nothing) and keeps its capacity for the next one until Release.
// After an error the decoder stays failed and takes no more bytes until Reset.
class Decoder {
 public:
  enum class Result { kPack, kNeedMore, kError };

  explicit Decoder(std::uint32_t flag = kDefaultFlag, std::uint32_t maxPackSize = kDefaultMaxPackSize);

  // Takes the next pack out of `input`, consuming its bytes from the front.
  // kPack: `body` is the pack's body, valid until the next call or until the
  // chunk behind `input` goes away. kNeedMore: all of `input` is consumed and
  // kept. kError: the stream is broken (see error()); `input` is left as is.
  Result Next(Bytes& input, Bytes& body);

  // Feeds one chunk and calls onPack(Bytes body) for every whole pack in it,
  // in order. onPack may return bool: false stops the feed at once (the rest
  // of the chunk is dropped). Returns false when the stream is broken.
  template <class OnPack>
  bool Feed(Bytes input, OnPack&& onPack) {
    Bytes body;
    for (;;) {
      switch (Next(input, body)) {
        case Result::kPack:
          if constexpr (std::is_same_v<std::invoke_result_t<OnPack&, Bytes>, bool>) {
            if (!onPack(body)) return true;
          } else {
            onPack(body);
          }
          break;
        case Result::kNeedMore:
          return true;
        case Result::kError:
          return false;
      }
    }
  }

  // Back to the start of a stream, with new settings; the buffer is kept.
  void Reset(std::uint32_t flag, std::uint32_t maxPackSize);
  void Reset() { Reset(flag_, maxPackSize_); }

  bool failed() const { return error_ != DecodeError::kNone; }
  DecodeError error() const { return error_; }
  // The header of the failed pack, for reports.
  Header failedHeader() const { return failedHeader_; }
  // Bytes of an unfinished pack held back so far (header bytes included).
  std::size_t buffered() const { return headerHave_ + bodyHave_; }
  // Bytes of memory the buffer takes, used or not.
  std::size_t reserved() const { return capacity_; }
  // Gives the buffer back when no pack is being gathered in it (a body
  // handed out from it is gone with it).
  void Release();
  std::uint32_t flag() const { return flag_; }
  std::uint32_t maxPackSize() const { return maxPackSize_; }

 private:
  bool Accept(const Header& header);
  // Makes room for `size` body bytes, keeping those gathered so far.
  void Grow(std::size_t size);

  std::uint32_t flag_;
  std::uint32_t maxPackSize_;
  DecodeError error_ = DecodeError::kNone;
  Header failedHeader_;
  std::uint8_t headerBytes_[kHeaderSize] = {};
  std::size_t headerHave_ = 0;  // 0..3 while gathering a header, 4 once it is read
  std::uint32_t bodyLength_ = 0;
  std::size_t bodyHave_ = 0;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t capacity_ = 0;
};

}  // namespace pack

#endif
