// Fuzzes YmCustomMessage.Read on arbitrary bytes, both as its byte form and as a
// text form (most of them not Base64). Reading never runs past the bytes (the
// sanitizers watch); a byte form read without error writes back to bytes that
// read to the same record; the text form of any bytes reads as the bytes do;
// every text read is well-formed UTF-8.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "sdk/base64_text.h"
#include "sdk/utf8_text.h"
#include "sdk/ym_custom_message.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

bool Same(const sdk::YmCustomMessage& a, const sdk::YmCustomMessage& b) {
  return a.chatChannel == b.chatChannel && a.accountId == b.accountId && a.sendName == b.sendName &&
         a.vipLv == b.vipLv && a.guildName == b.guildName && a.teamId == b.teamId && a.errorState == b.errorState;
}

void CheckTexts(const sdk::YmCustomMessage& m) {
  for (const auto* t : {&m.accountId, &m.sendName, &m.guildName, &m.teamId})
    if (*t) Check(sdk::WellFormedUtf8(**t) == **t);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);

  sdk::YmCustomMessage fromBytes;
  fromBytes.ReadBytes(bytes);
  CheckTexts(fromBytes);

  sdk::YmCustomMessage fromText;
  fromText.Read(sdk::EncodeBase64(bytes));
  Check(Same(fromBytes, fromText));

  if (!fromBytes.errorState) {
    sdk::YmCustomMessage again;
    again.Read(fromBytes.Write());
    Check(Same(fromBytes, again));
  }

  sdk::YmCustomMessage asText;
  try {
    asText.Read(bytes);
    std::optional<std::string> decoded = sdk::DecodeBase64(bytes);
    Check(decoded.has_value());
    Check(sdk::EncodeBase64(*decoded).size() <= bytes.size());
    CheckTexts(asText);
  } catch (const std::invalid_argument&) {
    Check(!asText.errorState && !asText.accountId);  // the record is unchanged
  }
  return 0;
}
