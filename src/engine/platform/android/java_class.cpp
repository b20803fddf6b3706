/*
 * Emulates static fields of runtime classes with a map from class name to field name to typed
 * value. SetStaticField fills the map, and a JavaClass handle reads it by name on each call, so
 * later changes show through open handles. The map and the count of open handles are shared by the
 * whole process.
 */
#include "engine/platform/android/java_class.h"

#include "engine/core/run_state.h"
#include "engine/platform/device.h"

namespace engine::android {
namespace {

using ClassFields = std::map<std::string, std::map<std::string, FieldValue>>;

ClassFields FreshClasses() { return {{"android.os.Build$VERSION", {{"SDK_INT", 30}, {"RELEASE", std::string("11")}}}}; }

ClassFields& Classes() {
  static ClassFields classes = FreshClasses();
  // Registered once, on first use. A reset also drops every field added through SetStaticField, so
  // those have to be set again.
  [[maybe_unused]] static const bool reset = engine::OnRunReset([] { classes = FreshClasses(); });
  return classes;
}

int& OpenCount() {
  static int count = 0;
  return count;
}

const FieldValue& Field(const std::string& cls, bool open, const std::string& field) {
  if (!open) throw BridgeError("failed to read field '" + field + "' of '" + cls + "': the class handle is released");
  // A class that a reset removed while its handle was open comes back empty here, and the read
  // then fails as a missing field.
  auto& fields = Classes()[cls];
  auto it = fields.find(field);
  if (it == fields.end()) throw BridgeError("failed to read field '" + field + "' of '" + cls + "': no such field");
  return it->second;
}

}  // namespace

JavaClass::JavaClass(const std::string& className) : name_(className) {
  if (Device().platform != PlatformKind::Android)
    throw BridgeError("failed to open class '" + className + "': no Android runtime on this platform");
  if (!Classes().count(className)) throw BridgeError("failed to open class '" + className + "': class not found");
  open_ = true;
  // Counted only after both checks; a constructor that throws runs no destructor, so the count
  // stays balanced.
  ++OpenCount();
}

int JavaClass::GetStaticInt(const std::string& field) const {
  const FieldValue& v = Field(name_, open_, field);
  if (auto* i = std::get_if<int>(&v)) return *i;
  throw BridgeError("failed to read field '" + field + "' of '" + name_ + "': not an integer");
}

std::string JavaClass::GetStaticString(const std::string& field) const {
  const FieldValue& v = Field(name_, open_, field);
  if (auto* s = std::get_if<std::string>(&v)) return *s;
  throw BridgeError("failed to read field '" + field + "' of '" + name_ + "': not a text");
}

JavaObject JavaClass::GetStaticObject(const std::string& field) const {
  const FieldValue& v = Field(name_, open_, field);
  if (auto* o = std::get_if<JavaObject>(&v)) return *o;
  throw BridgeError("failed to read field '" + field + "' of '" + name_ + "': not an object");
}

void JavaClass::Release() {
  // Keeps an explicit Release followed by the destructor from counting down twice.
  if (!open_) return;
  open_ = false;
  --OpenCount();
}

int JavaClass::OpenHandles() { return OpenCount(); }

void SetStaticField(const std::string& className, const std::string& field, FieldValue value) {
  // Creates the class when it is new, which also makes it possible to open.
  Classes()[className][field] = std::move(value);
}

}  // namespace engine::android
