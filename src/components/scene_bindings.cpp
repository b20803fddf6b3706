// The script surface of UI input, cameras and meshes: EventSystem,
// GraphicRaycaster, PolygonCollider2D, Camera, Grayscale and Mesh.
#include "components/bindings_internal.h"
#include "engine/assets/texture.h"
#include "engine/core/camera.h"
#include "engine/core/camera_effects.h"
#include "engine/ui/collider.h"
#include "engine/ui/event_system.h"
#include "engine/ui/mesh.h"

namespace components::detail {
namespace {

using engine::Camera;
using engine::EventSystem;
using engine::GraphicRaycaster;
using engine::Mesh;
using engine::PolygonCollider2D;

using script::Field;
using script::Fn;
using script::Getter;

// The raycaster stores a handle and not a pointer, so the camera is looked up anew at each read.
Camera* RaycasterCamera(const GraphicRaycaster& r) { return engine::ResolveAs<Camera>(r.eventCamera); }
// A null camera becomes an empty handle, which clears the setting.
void SetRaycasterCamera(GraphicRaycaster& r, Camera* c) { r.eventCamera = c ? c->handle() : engine::ObjectHandle{}; }

void SetOrthographicSize(Camera& c, double size) {
  // Written as a negated comparison so that NaN is refused too: NaN > 0 is false, whereas a test
  // for size <= 0 would let NaN through.
  if (!(size > 0)) throw script::ScriptError("failed to set 'orthographicSize': it must be above 0");
  c.orthographicSize = static_cast<float>(size);
}

}  // namespace

void RegisterSceneBindings(lua_State* L) {
  // "current" is a static property, read from the class itself, so a script needs no EventSystem
  // object to reach it.
  ComponentClass<EventSystem>(L, "EventSystem")
      .Component()
      .StaticProperty("current", Fn<&EventSystem::current>)
      .Property("pixelDragThreshold", Field<&EventSystem::pixelDragThreshold>)
      .Method("IsPointerOverGameObject", Fn<&EventSystem::IsPointerOverGameObject>);
  ComponentClass<GraphicRaycaster>(L, "GraphicRaycaster")
      .Component()
      .Property("eventCamera", Fn<&RaycasterCamera>, Fn<&SetRaycasterCamera>);
  // "main" is likewise read from the class. "orthographicSize" reads the member directly, but its
  // writes must go through SetOrthographicSize to keep the value above 0.
  ComponentClass<Camera>(L, "Camera")
      .Component()
      .StaticProperty("main", Fn<&Camera::main>)
      .Property("position", Field<&Camera::position>)
      .Property("orthographicSize", Getter<&Camera::orthographicSize>, Fn<&SetOrthographicSize>);
  // No members of its own are exposed; registering it still makes the type known to scripts as a
  // component.
  ComponentClass<engine::Grayscale>(L, "Grayscale").Component();
  ComponentClass<PolygonCollider2D>(L, "PolygonCollider2D")
      .Component()
      .Property("points", Field<&PolygonCollider2D::points>)
      .Property("offset", Field<&PolygonCollider2D::offset>);
  // A mesh is an engine object but no component, hence ClassBuilder with Object as its base. All
  // four properties have getters only, so scripts alter a drawn quad through RawGraphic's "uv" and
  // UpdateMesh instead.
  script::ClassBuilder<Mesh, engine::Object>(L, "Mesh")
      .Property("vertices", Fn<&Mesh::vertices>)
      .Property("uv", Fn<&Mesh::uv>)
      .Property("triangles", Fn<&Mesh::triangles>)
      .Property("vertexCount", Fn<&Mesh::vertexCount>);
}

}  // namespace components::detail
