// YmCustomMessage and the byte writer it keeps in `bw`. Failures of Write, getBytes
// and Read are C++ exceptions that the binding layer raises as script errors.
#include "script/adapt.h"
#include "script/byte_array.h"
#include "sdk/bindings_internal.h"
#include "sdk/ym_custom_message.h"

namespace sdk::bindings {
namespace {

using script::Fn;
using script::Getter;

// Passes the size explicitly because the bytes may contain zeros: a chatChannel of 0 makes the
// very first byte zero. The script gets its own copy, so changing it leaves the writer as it was.
script::ByteArray GetBytes(const YmCustomMessage& m) {
  std::string bytes = m.getBytes();
  return script::ByteArray::Copy(bytes.data(), bytes.size());
}
// A missing value clears the writer, after which getBytes throws until Write runs again or another
// writer is set.
void SetWriter(YmCustomMessage& m, std::optional<std::shared_ptr<YmByteWriter>> writer) {
  m.bw = writer.value_or(nullptr);
}
// Counts bytes, not characters. A message whose four texts are empty gives 6: two single-byte
// numbers and four length prefixes of one byte each.
std::size_t WriterLength(const YmByteWriter& w) { return w.stream.size(); }

}  // namespace

// YmByteWriter is registered without a constructor; Write creates the writers that scripts find in
// bw.
void RegisterCustomMessage(lua_State* L) {
  script::ClassBuilder<YmByteWriter>(L, "YmByteWriter").Property("Length", Fn<&WriterLength>);
  script::ClassBuilder<YmCustomMessage>(L, "YmCustomMessage")
      .Constructor(Fn<&NewRecord<YmCustomMessage>>)
      .Method("Write", Fn<&YmCustomMessage::Write>)
      .Method("getBytes", Fn<&GetBytes>)
      .Method("Read", Fn<&YmCustomMessage::Read>)
      .Property("chatChannel", script::Field<&YmCustomMessage::chatChannel>)
      .Property("accountId", script::Field<&YmCustomMessage::accountId>)
      .Property("sendName", script::Field<&YmCustomMessage::sendName>)
      .Property("vipLv", script::Field<&YmCustomMessage::vipLv>)
      .Property("guildName", script::Field<&YmCustomMessage::guildName>)
      .Property("teamId", script::Field<&YmCustomMessage::teamId>)
      .Property("errorState", script::Field<&YmCustomMessage::errorState>)
      .Property("bw", Getter<&YmCustomMessage::bw>, Fn<&SetWriter>);
}

}  // namespace sdk::bindings
