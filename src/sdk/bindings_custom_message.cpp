// YmCustomMessage and the byte writer it keeps in `bw`. Failures of Write, getBytes
// and Read are C++ exceptions that the binding layer raises as script errors.
#include "script/byte_array.h"
#include "sdk/bindings_internal.h"
#include "sdk/ym_custom_message.h"

namespace sdk::bindings {
namespace {

YmCustomMessage* Self(lua_State* L) { return script::CheckShared<YmCustomMessage>(L, 1); }

int Write(lua_State* L) {
  script::PushString(L, Self(L)->Write());
  return 1;
}

// The bytes stay in a local because Copy is given a pointer into them, so the string has to live
// until Copy returns.
int GetBytes(lua_State* L) {
  std::string bytes = Self(L)->getBytes();
  script::PushByteArray(L, script::ByteArray::Copy(bytes.data(), bytes.size()));
  return 1;
}

int Read(lua_State* L) {
  YmCustomMessage* m = Self(L);
  m->Read(script::CheckString(L, 2));
  return 0;
}

// Hands over the shared pointer itself, so the script and the message refer to the same writer.
int GetWriter(lua_State* L) {
  script::PushShared(L, Self(L)->bw);
  return 1;
}

int SetWriter(lua_State* L) {
  YmCustomMessage* m = Self(L);
  // nil clears the writer. Otherwise the message becomes a co-owner of the script's writer, which
  // then lives as long as either holds it.
  m->bw = lua_isnil(L, 2) ? nullptr : script::CheckSharedPtrOf<YmByteWriter>(L, 2);
  return 0;
}

int WriterLength(lua_State* L) {
  lua_pushinteger(L, static_cast<lua_Integer>(script::CheckShared<YmByteWriter>(L, 1)->stream.size()));
  return 1;
}

}  // namespace

void RegisterCustomMessage(lua_State* L) {
  // No constructor is given, so this class has no `New()` here; a script gets a writer from a
  // message's `bw`. Length has a getter alone, while `bw` below has a setter too.
  script::ClassBuilder(L, "YmByteWriter").For<YmByteWriter>().Property("Length", WriterLength);
  script::ClassBuilder b(L, "YmCustomMessage");
  b.For<YmCustomMessage>().Constructor(NewRecord<YmCustomMessage>).Method("Write", Write).Method("getBytes", GetBytes).Method("Read", Read);
  Field<&YmCustomMessage::chatChannel>(b, "chatChannel");
  Field<&YmCustomMessage::accountId>(b, "accountId");
  Field<&YmCustomMessage::sendName>(b, "sendName");
  Field<&YmCustomMessage::vipLv>(b, "vipLv");
  Field<&YmCustomMessage::guildName>(b, "guildName");
  Field<&YmCustomMessage::teamId>(b, "teamId");
  Field<&YmCustomMessage::errorState>(b, "errorState");
  b.Property("bw", GetWriter, SetWriter);
}

}  // namespace sdk::bindings
