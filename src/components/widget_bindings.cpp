// Bindings of the engine's UI widgets, cameras, meshes, textures and the Android
// class bridge, as far as the components' scripts need them. A RectTransform
// also moves its object among its siblings, which sets the drawing order.
#include "components/bindings_internal.h"
#include "engine/core/camera.h"
#include "engine/core/camera_effects.h"
#include "engine/core/collider.h"
#include "engine/platform/android/java_class.h"
#include "engine/ui/event_system.h"
#include "engine/ui/mesh.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_view.h"
#include "engine/ui/texture.h"

namespace components::detail {
namespace {

using engine::Camera;
using engine::EventSystem;
using engine::GraphicRaycaster;
using engine::Mesh;
using engine::PolygonCollider2D;
using engine::RectTransform;
using engine::ScrollRect;
using engine::android::JavaClass;
using engine::android::JavaObject;

using script::Field;
using script::Fn;
using script::Getter;

// The raycaster keeps a handle, not a pointer, so a script that reads the property after the
// camera has died gets nothing instead of a dangling pointer.
Camera* RaycasterCamera(const GraphicRaycaster& r) { return engine::ResolveAs<Camera>(r.eventCamera); }
// A null camera clears the setting by storing an empty handle.
void SetRaycasterCamera(GraphicRaycaster& r, Camera* c) { r.eventCamera = c ? c->handle() : engine::ObjectHandle{}; }

// Takes the number as a double and narrows it only after the check. A refused size leaves the
// camera unchanged, because the throw comes before the assignment.
void SetOrthographicSize(Camera& c, double size) {
  // The negated test refuses NaN as well as 0 and negative sizes; a plain `size <= 0` would let
  // NaN through.
  if (!(size > 0)) throw script::ScriptError("failed to set 'orthographicSize': it must be above 0");
  c.orthographicSize = static_cast<float>(size);
}

// A JavaClass is registered without an engine base class, so its lifetime rests on this shared
// pointer and not on an object handle.
std::shared_ptr<JavaClass> NewJavaClass(const std::string& className) { return std::make_shared<JavaClass>(className); }

// Sibling order of a UI object, which is its drawing order.
int SiblingIndex(const RectTransform& rt) { return rt.gameObject()->GetSiblingIndex(); }
// The index is handed on unchecked; what happens to one out of range is up to the game object.
void SetSiblingIndex(RectTransform& rt, int index) { rt.gameObject()->SetSiblingIndex(index); }
void SetAsFirstSibling(RectTransform& rt) { rt.gameObject()->SetAsFirstSibling(); }
void SetAsLastSibling(RectTransform& rt) { rt.gameObject()->SetAsLastSibling(); }

// Shorthand for classes whose script base is Component. Mesh and the Java types have other bases
// or none, so they use ClassBuilder directly.
template <class T>
using Widget = script::ClassBuilder<T, engine::Component>;

}  // namespace

// The quoted names are what scripts use, so changing one breaks the scripts that use it, while a
// C++ member can be renamed freely as long as its binding follows.
void RegisterWidgetBindings(lua_State* L) {
  // The sibling methods go through the free functions above because the order belongs to the game
  // object, not to the RectTransform.
  Widget<RectTransform>(L, "RectTransform")
      .Component()
      .Property("position", Field<&RectTransform::position>)
      .Property("size", Field<&RectTransform::size>)
      .Property("pivot", Field<&RectTransform::pivot>)
      .Method("GetSiblingIndex", Fn<&SiblingIndex>)
      .Method("SetSiblingIndex", Fn<&SetSiblingIndex>)
      .Method("SetAsFirstSibling", Fn<&SetAsFirstSibling>)
      .Method("SetAsLastSibling", Fn<&SetAsLastSibling>);
  Widget<EventSystem>(L, "EventSystem")
      .Component()
      .StaticProperty("current", Fn<&EventSystem::current>)
      .Property("pixelDragThreshold", Field<&EventSystem::pixelDragThreshold>)
      .Method("IsPointerOverGameObject", Fn<&EventSystem::IsPointerOverGameObject>);
  // Bound through the two functions above, since binding the field itself would expose the raw
  // handle instead of a Camera.
  Widget<GraphicRaycaster>(L, "GraphicRaycaster")
      .Component()
      .Property("eventCamera", Fn<&RaycasterCamera>, Fn<&SetRaycasterCamera>);
  // The normalized positions go through ScrollRect's own accessors, while the flags and the
  // content and viewport sizes are bound directly as fields.
  Widget<ScrollRect>(L, "ScrollRect")
      .Component()
      .Property("horizontalNormalizedPosition", Fn<&ScrollRect::horizontalNormalizedPosition>,
                Fn<&ScrollRect::set_horizontalNormalizedPosition>)
      .Property("horizontal", Field<&ScrollRect::horizontal>)
      .Property("contentWidth", Field<&ScrollRect::contentWidth>)
      .Property("viewportWidth", Field<&ScrollRect::viewportWidth>)
      .Property("verticalNormalizedPosition", Fn<&ScrollRect::verticalNormalizedPosition>,
                Fn<&ScrollRect::set_verticalNormalizedPosition>)
      .Property("vertical", Field<&ScrollRect::vertical>)
      .Property("contentHeight", Field<&ScrollRect::contentHeight>)
      .Property("viewportHeight", Field<&ScrollRect::viewportHeight>);
  // The size pairs a plain getter with the checked setter; binding it as a Field would bypass the
  // check for sizes not above 0.
  Widget<Camera>(L, "Camera")
      .Component()
      .StaticProperty("main", Fn<&Camera::main>)
      .Property("position", Field<&Camera::position>)
      .Property("orthographicSize", Getter<&Camera::orthographicSize>, Fn<&SetOrthographicSize>);
  Widget<engine::Grayscale>(L, "Grayscale").Component();
  // UIPolygon::IsRaycastLocationValid reads these two fields on each test, so changing them from a
  // script moves the clickable area from the next test on.
  Widget<PolygonCollider2D>(L, "PolygonCollider2D")
      .Component()
      .Property("points", Field<&PolygonCollider2D::points>)
      .Property("offset", Field<&PolygonCollider2D::offset>);
  // A mesh is an Object and not a Component, and its properties have getters only, so scripts
  // can't assign them.
  script::ClassBuilder<Mesh, engine::Object>(L, "Mesh")
      .Property("vertices", Fn<&Mesh::vertices>)
      .Property("uv", Fn<&Mesh::uv>)
      .Property("triangles", Fn<&Mesh::triangles>)
      .Property("vertexCount", Fn<&Mesh::vertexCount>);
  script::ClassBuilder<JavaClass>(L, "AndroidJavaClass").Constructor(Fn<&NewJavaClass>);
  // No constructor is registered here, and both properties are read-only.
  script::ClassBuilder<JavaObject>(L, "AndroidJavaObject")
      .Property("className", Getter<&JavaObject::className>)
      .Property("id", Getter<&JavaObject::id>);
}

}  // namespace components::detail
