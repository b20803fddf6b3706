/*
 * Converts a chat record to and from a compact byte form, carried as Base64 text. Write checks
 * that the texts are present, appends the fields to a fresh writer and keeps that writer for
 * getBytes. Read decodes the Base64 and hands the bytes to ReadBytes, which takes the fields back
 * in the same order through a ByteReader. The form holds no field names or version, so writer and
 * reader must change together.
 */
#include "sdk/ym_custom_message.h"

#include <stdexcept>

#include "sdk/base64_text.h"
#include "sdk/utf8_text.h"

namespace sdk {
namespace {

// The text is repaired before it is counted, because the repair can change its length: a lone byte
// FF becomes the three bytes EF BF BD, so the prefix must say 3.
void WriteText(std::string& out, const std::string& raw) {
  std::string text = WellFormedUtf8(raw);
  auto n = static_cast<std::uint32_t>(text.size());
  do {
    // Takes the lowest seven bits and marks the byte when more follow. For 300 the first byte is
    // 44 with the top bit set, AC, and the second is 02. The loop tests at its end, so an empty
    // text still writes one 00 byte.
    std::uint8_t b = n & 0x7F;
    n >>= 7;
    out += static_cast<char>(n ? (b | 0x80) : b);
  } while (n);
  out += text;
}

// Reads the byte form field by field; every read checks what is left first.
class ByteReader {
 public:
  // The reader only views the bytes, so their owner must outlive it.
  explicit ByteReader(std::string_view bytes) : b_(bytes) {}

  bool Byte(std::uint8_t* out) {
    if (at_ >= b_.size()) return false;
    *out = static_cast<std::uint8_t>(b_[at_++]);
    return true;
  }

  // On failure `out` is left alone, though the position may already have moved past the length
  // bytes.
  bool Text(std::string* out) {
    // The length as a 32-bit integer built from at most five 7-bit groups; bits
    // beyond 32 fall away, and a length that comes out negative is refused.
    std::uint32_t length = 0;
    int shift = 0;
    std::uint8_t b = 0;
    do {
      // The groups use shifts 0, 7, 14, 21 and 28; a shift of 35 means that the fifth byte still
      // asked for another.
      if (shift == 35 || !Byte(&b)) return false;
      length |= static_cast<std::uint32_t>(static_cast<std::uint64_t>(b & 0x7F) << shift);
      shift += 7;
    } while (b & 0x80);
    if (static_cast<std::int32_t>(length) < 0) return false;
    // `at_` never passes the size, so the subtraction cannot wrap, whereas adding the length to
    // `at_` could on a 32-bit size_t.
    if (length > b_.size() - at_) return false;
    *out = WellFormedUtf8(b_.substr(at_, length));
    // Moves by the stored length, not by that of the repaired text, which may be longer.
    at_ += length;
    return true;
  }

 private:
  std::string_view b_;
  std::size_t at_ = 0;
};

}  // namespace

std::string YmCustomMessage::Write() {
  const std::pair<const char*, const std::optional<std::string>*> texts[] = {
      {"accountId", &accountId}, {"sendName", &sendName}, {"guildName", &guildName}, {"teamId", &teamId}};
  // The four texts are checked before the first byte is written, so a missing one leaves the
  // previous writer in `bw`.
  for (const auto& [name, value] : texts)
    if (!*value) throw std::invalid_argument(std::string("failed to write YmCustomMessage: '") + name + "' is nil");
  auto writer = std::make_shared<YmByteWriter>();
  std::string& s = writer->stream;
  s += static_cast<char>(chatChannel);
  WriteText(s, *accountId);
  WriteText(s, *sendName);
  s += static_cast<char>(vipLv);
  WriteText(s, *guildName);
  WriteText(s, *teamId);
  bw = std::move(writer);
  return EncodeBase64(bw->stream);
}

std::string YmCustomMessage::getBytes() const {
  if (!bw) throw std::logic_error("failed to get bytes of YmCustomMessage: nothing was written");
  return bw->stream;
}

void YmCustomMessage::Read(std::string_view base64) {
  std::optional<std::string> bytes = DecodeBase64(base64);
  if (!bytes) throw std::invalid_argument("failed to read YmCustomMessage: the text is not valid Base64");
  ReadBytes(*bytes);
}

void YmCustomMessage::ReadBytes(std::string_view bytes) {
  ByteReader r(bytes);
  std::string text;
  std::uint8_t byte = 0;
  // Each read is followed by its assignment, and the `, true` keeps the chain going. The first
  // failed read skips the rest, so later fields are not touched.
  bool ok = r.Byte(&byte) && (chatChannel = byte, true) && r.Text(&text) && (accountId = text, true) && r.Text(&text) &&
            (sendName = text, true) && r.Byte(&byte) && (vipLv = byte, true) && r.Text(&text) &&
            (guildName = text, true) && r.Text(&text) && (teamId = text, true);
  if (!ok) errorState = true;
}

}  // namespace sdk
