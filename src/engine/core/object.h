// Engine objects by identity: every scene object and component carries a handle
// whose generation changes when the object dies, so a holder of a stale handle sees
// "destroyed" instead of freed memory.
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <string>

namespace engine {

// Names one object for as long as it lives; resolves to nothing afterwards.
struct ObjectHandle {
  std::uint32_t index = 0;
  std::uint32_t generation = 0;
  bool operator==(const ObjectHandle&) const = default;
};

// Base of everything that scripts can hold by identity.
class Object {
 public:
  Object();
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  // The handle of this object; never reused by another object.
  ObjectHandle handle() const { return handle_; }

  const std::string& name() const { return name_; }
  void set_name(std::string name) { name_ = std::move(name); }

  // The object's type name as scripts and logs show it ("GameObject", "Text", ...).
  virtual const char* TypeName() const = 0;

 private:
  ObjectHandle handle_;
  std::string name_;
};

// Returns the live object a handle names, or nullptr once it is destroyed.
Object* Resolve(ObjectHandle handle);

// Returns the live object of type T a handle names, or nullptr.
template <class T>
T* ResolveAs(ObjectHandle handle) {
  return dynamic_cast<T*>(Resolve(handle));
}

}  // namespace engine
