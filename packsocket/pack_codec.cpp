// The pack framing: header encoding and the incremental stream decoder.
#include "packsocket/pack_codec.h"

#include <algorithm>
#include <cstring>

namespace pack {
namespace {

std::uint32_t CutMaxPackSize(std::uint32_t maxPackSize) {
  return std::clamp<std::uint32_t>(maxPackSize, 1, kMaxPackSizeLimit);
}

void WriteWord(std::uint32_t word, std::uint8_t* out) {
  out[0] = std::uint8_t(word);
  out[1] = std::uint8_t(word >> 8);
  out[2] = std::uint8_t(word >> 16);
  out[3] = std::uint8_t(word >> 24);
}

}  // namespace

bool ValidLength(std::size_t length, std::uint32_t maxPackSize) {
  return length >= 1 && length <= CutMaxPackSize(maxPackSize);
}

bool EncodeHeader(std::uint32_t flag, std::size_t length, std::uint8_t* out, std::uint32_t maxPackSize) {
  if (flag > kMaxFlag || !ValidLength(length, maxPackSize)) return false;
  WriteWord(HeaderWord(flag, std::uint32_t(length)), out);
  return true;
}

bool AppendPack(std::vector<std::uint8_t>& out, Bytes body, std::uint32_t flag, std::uint32_t maxPackSize) {
  std::uint8_t header[kHeaderSize];
  if (!EncodeHeader(flag, body.size(), header, maxPackSize)) return false;
  // Grow geometrically: a queue that takes one pack after another (the demo
  // server's replies to a pipelining client) is copied O(log n) times, not
  // once per pack as an exact reserve would.
  const std::size_t needed = out.size() + kHeaderSize + body.size();
  if (needed > out.capacity()) {
    const std::size_t doubled = out.capacity() > out.max_size() / 2 ? out.max_size() : out.capacity() * 2;
    out.reserve(std::max(needed, doubled));
  }
  out.insert(out.end(), header, header + kHeaderSize);
  out.insert(out.end(), body.begin(), body.end());
  return true;
}

bool AppendPack(std::vector<std::uint8_t>& out, std::string_view body, std::uint32_t flag,
                std::uint32_t maxPackSize) {
  return AppendPack(out, Bytes(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()), flag,
                    maxPackSize);
}

std::vector<std::uint8_t> FramePack(Bytes body, std::uint32_t flag, std::uint32_t maxPackSize) {
  std::vector<std::uint8_t> out;
  AppendPack(out, body, flag, maxPackSize);
  return out;
}

std::vector<std::uint8_t> FramePack(std::string_view body, std::uint32_t flag, std::uint32_t maxPackSize) {
  std::vector<std::uint8_t> out;
  AppendPack(out, body, flag, maxPackSize);
  return out;
}

const char* DecodeErrorText(DecodeError error) {
  switch (error) {
    case DecodeError::kNone: return "no error";
    case DecodeError::kFlagMismatch: return "pack header flag mismatch";
    case DecodeError::kEmptyPack: return "pack header announces an empty pack";
    case DecodeError::kPackTooLarge: return "pack header announces more than the maximum pack size";
  }
  return "unknown error";
}

Decoder::Decoder(std::uint32_t flag, std::uint32_t maxPackSize) { Reset(flag, maxPackSize); }

void Decoder::Reset(std::uint32_t flag, std::uint32_t maxPackSize) {
  flag_ = std::min(flag, kMaxFlag);
  maxPackSize_ = CutMaxPackSize(maxPackSize);
  error_ = DecodeError::kNone;
  failedHeader_ = {};
  headerHave_ = 0;
  bodyLength_ = 0;
  bodyHave_ = 0;
}

bool Decoder::Accept(const Header& header) {
  if (flag_ != 0 && header.flag != flag_) {
    error_ = DecodeError::kFlagMismatch;
  } else if (header.length == 0) {
    error_ = DecodeError::kEmptyPack;
  } else if (header.length > maxPackSize_) {
    error_ = DecodeError::kPackTooLarge;
  } else {
    return true;
  }
  failedHeader_ = header;
  return false;
}

void Decoder::Grow(std::size_t size) {
  if (size <= capacity_) return;
  // Geometrically, so that a large pack arriving in small chunks is copied
  // O(log n) times; never past the pack's own length, so that a peer that
  // announces a large pack and sends little of it holds little memory.
  constexpr std::size_t kFirst = 4096;
  const std::size_t grown = std::min<std::size_t>(std::max({size, capacity_ * 2, kFirst}), bodyLength_);
  std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[grown]);
  if (bodyHave_ > 0) std::memcpy(buffer.get(), buffer_.get(), bodyHave_);
  buffer_ = std::move(buffer);
  capacity_ = grown;
}

void Decoder::Release() {
  if (bodyHave_ > 0) return;
  buffer_.reset();
  capacity_ = 0;
}

Decoder::Result Decoder::Next(Bytes& input, Bytes& body) {
  if (error_ != DecodeError::kNone) return Result::kError;

  if (headerHave_ < kHeaderSize) {
    Header header;
    if (headerHave_ == 0 && input.size() >= kHeaderSize) {
      header = ReadHeader(input.data());
      if (!Accept(header)) return Result::kError;
      input = input.subspan(kHeaderSize);
      // The common case: the whole pack lies in the chunk.
      if (input.size() >= header.length) {
        body = input.first(header.length);
        input = input.subspan(header.length);
        return Result::kPack;
      }
    } else {
      // A header split across chunks.
      const std::size_t take = std::min(kHeaderSize - headerHave_, input.size());
      std::memcpy(headerBytes_ + headerHave_, input.data(), take);
      if (headerHave_ + take < kHeaderSize) {
        headerHave_ += take;
        input = {};
        return Result::kNeedMore;
      }
      header = ReadHeader(headerBytes_);
      if (!Accept(header)) return Result::kError;
      input = input.subspan(take);
    }
    headerHave_ = kHeaderSize;
    bodyLength_ = header.length;
    bodyHave_ = 0;
  }

  const std::size_t take = std::min<std::size_t>(bodyLength_ - bodyHave_, input.size());
  if (take > 0) {
    Grow(bodyHave_ + take);
    std::memcpy(buffer_.get() + bodyHave_, input.data(), take);
  }
  bodyHave_ += take;
  input = input.subspan(take);
  if (bodyHave_ < bodyLength_) return Result::kNeedMore;

  body = Bytes(buffer_.get(), bodyLength_);
  headerHave_ = 0;
  bodyHave_ = 0;
  return Result::kPack;
}

}  // namespace pack
