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
using script::Setter;

script::ByteArray GetBytes(const YmCustomMessage& m) {
  std::string bytes = m.getBytes();
  return script::ByteArray::Copy(bytes.data(), bytes.size());
}
void SetWriter(YmCustomMessage& m, std::optional<std::shared_ptr<YmByteWriter>> writer) {
  m.bw = writer.value_or(nullptr);
}
std::size_t WriterLength(const YmByteWriter& w) { return w.stream.size(); }

}  // namespace

void RegisterCustomMessage(lua_State* L) {
  script::ClassBuilder(L, "YmByteWriter").For<YmByteWriter>().Property("Length", Fn<&WriterLength>);
  script::ClassBuilder(L, "YmCustomMessage")
      .For<YmCustomMessage>()
      .Constructor(Fn<&NewRecord<YmCustomMessage>>)
      .Method("Write", Fn<&YmCustomMessage::Write>)
      .Method("getBytes", Fn<&GetBytes>)
      .Method("Read", Fn<&YmCustomMessage::Read>)
      .Property("chatChannel", Getter<&YmCustomMessage::chatChannel>, Setter<&YmCustomMessage::chatChannel>)
      .Property("accountId", Getter<&YmCustomMessage::accountId>, Setter<&YmCustomMessage::accountId>)
      .Property("sendName", Getter<&YmCustomMessage::sendName>, Setter<&YmCustomMessage::sendName>)
      .Property("vipLv", Getter<&YmCustomMessage::vipLv>, Setter<&YmCustomMessage::vipLv>)
      .Property("guildName", Getter<&YmCustomMessage::guildName>, Setter<&YmCustomMessage::guildName>)
      .Property("teamId", Getter<&YmCustomMessage::teamId>, Setter<&YmCustomMessage::teamId>)
      .Property("errorState", Getter<&YmCustomMessage::errorState>, Setter<&YmCustomMessage::errorState>)
      .Property("bw", Getter<&YmCustomMessage::bw>, Fn<&SetWriter>);
}

}  // namespace sdk::bindings
