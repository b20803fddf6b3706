// The Android runtime bridge: class handles with static fields, as the runtime
// offers them. On kinds other than Android there is no runtime and every call fails.
//
// Thread safety: main thread only.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <variant>

#include "engine/core/status.h"

namespace engine::android {

// Thrown when the bridge cannot do what was asked (no runtime, unknown class or field).
class BridgeError : public Error {
 public:
  using Error::Error;
};

// An object of the runtime as a static field holds it: its class and its identity.
struct JavaObject {
  std::string className;
  std::string id;
  bool operator==(const JavaObject&) const = default;
};

using FieldValue = std::variant<int, std::string, JavaObject>;

// A handle on a class of the runtime. Release it when done (the destructor does).
class JavaClass {
 public:
  // Opens a class by name; throws BridgeError when there is no runtime or no such class.
  explicit JavaClass(const std::string& className);
  ~JavaClass() { Release(); }
  JavaClass(const JavaClass&) = delete;
  JavaClass& operator=(const JavaClass&) = delete;

  // Reads a static integer field; throws BridgeError when missing or not an integer.
  int GetStaticInt(const std::string& field) const;
  // Reads a static text field; throws BridgeError when missing or not a text.
  std::string GetStaticString(const std::string& field) const;
  // Reads a static object field; throws BridgeError when missing or not an object.
  JavaObject GetStaticObject(const std::string& field) const;
  // Releases the handle; later reads throw.
  void Release();

  // Number of handles open now (lets tests check that handles are released).
  static int OpenHandles();

 private:
  std::string name_;
  bool open_ = false;
};

// Sets a static field of the emulated runtime (start-up and tests).
void SetStaticField(const std::string& className, const std::string& field, FieldValue value);

}  // namespace engine::android
