// YmCustomMessage: chat metadata that scripts attach to a voice message as one
// text. Its byte form is the six fields in order with no header: chatChannel (1
// byte), accountId, sendName (texts), vipLv (1 byte), guildName, teamId (texts); a
// text is its UTF-8 byte count as a 7-bit variable-length integer (lowest group
// first, top bit set when another byte follows) and then the bytes. The text form
// is the byte form in standard Base64.
//
// Thread safety: main thread only (one message is not shared between threads).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace sdk {

// The writer of the last Write: it owns the written bytes.
struct YmByteWriter {
  std::string stream;
};

class YmCustomMessage {
 public:
  std::uint8_t chatChannel = 0;
  std::optional<std::string> accountId, sendName;  // absent until set
  std::uint8_t vipLv = 0;
  std::optional<std::string> guildName, teamId;
  bool errorState = false;  // set by Read when the bytes run out or a length is bad
  std::shared_ptr<YmByteWriter> bw;

  // Writes the byte form into a new writer kept in `bw` and returns its text form.
  // Throws std::invalid_argument naming the field when a text field is absent;
  // `bw` is unchanged then. Texts that are not UTF-8 are written with U+FFFD for
  // their ill-formed sequences.
  std::string Write();

  // A copy of the bytes of `bw`; throws std::logic_error when nothing was written.
  std::string getBytes() const;

  // Decodes a text form and reads the six fields in order. Throws
  // std::invalid_argument when the text is not Base64 (the record is unchanged).
  // When the bytes end too soon, a length prefix is longer than 5 bytes, or a
  // length is negative or runs past the end, reading stops there: errorState
  // becomes true, the fields read so far keep their new values and the others
  // their old ones. Bytes after teamId are ignored; ill-formed UTF-8 becomes U+FFFD.
  void Read(std::string_view base64);

  // Reads the byte form itself, as Read does after decoding.
  void ReadBytes(std::string_view bytes);
};

}  // namespace sdk
