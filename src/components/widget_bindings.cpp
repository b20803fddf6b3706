// Bindings of the engine's UI widgets, cameras, meshes, textures and the Android
// class bridge, as far as the components' scripts need them.
#include "components/bindings_internal.h"
#include "engine/platform/android/java_class.h"
#include "engine/core/camera.h"
#include "engine/core/camera_effects.h"
#include "engine/core/collider.h"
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

int CurrentEventSystem(lua_State* L) {
  script::PushObject(L, EventSystem::current());
  return 1;
}
int PointerOverUI(lua_State* L) {
  lua_pushboolean(L, Self<EventSystem>(L)->IsPointerOverGameObject());
  return 1;
}

int RaycasterCamera(lua_State* L) {
  script::PushObject(L, engine::ResolveAs<Camera>(Self<GraphicRaycaster>(L)->eventCamera));
  return 1;
}
int SetRaycasterCamera(lua_State* L) {
  GraphicRaycaster* r = Self<GraphicRaycaster>(L);
  Camera* c = script::CheckObject<Camera>(L, 2, true);
  r->eventCamera = c ? c->handle() : engine::ObjectHandle{};
  return 0;
}

int ScrollPosition(lua_State* L) {
  lua_pushnumber(L, Self<ScrollRect>(L)->horizontalNormalizedPosition());
  return 1;
}
int SetScrollPosition(lua_State* L) {
  Self<ScrollRect>(L)->set_horizontalNormalizedPosition(static_cast<float>(script::CheckNumber(L, 2)));
  return 0;
}

int MainCamera(lua_State* L) {
  script::PushObject(L, Camera::main());
  return 1;
}
int SetOrthographicSize(lua_State* L) {
  double size = script::CheckNumber(L, 2);
  if (!(size > 0)) throw script::ScriptError("failed to set 'orthographicSize': it must be above 0");
  Self<Camera>(L)->orthographicSize = static_cast<float>(size);
  return 0;
}

int Points(lua_State* L) {
  const auto& points = Self<PolygonCollider2D>(L)->points;
  PushVectorList(L, points.begin(), points.end());
  return 1;
}
int SetPoints(lua_State* L) {
  PolygonCollider2D* c = Self<PolygonCollider2D>(L);
  c->points = CheckVector2List(L, 2, -1, "points");
  return 0;
}

int MeshVertices(lua_State* L) {
  const auto& v = Self<Mesh>(L)->vertices();
  PushVectorList(L, v.begin(), v.end());
  return 1;
}
int MeshUV(lua_State* L) {
  const auto& v = Self<Mesh>(L)->uv();
  PushVectorList(L, v.begin(), v.end());
  return 1;
}
int MeshTriangles(lua_State* L) {
  const auto& t = Self<Mesh>(L)->triangles();
  PushVectorList(L, t.begin(), t.end());
  return 1;
}
int MeshVertexCount(lua_State* L) {
  lua_pushinteger(L, Self<Mesh>(L)->vertexCount());
  return 1;
}


int NewJavaClass(lua_State* L) {
  script::PushShared(L, std::make_shared<JavaClass>(script::CheckString(L, 1)));
  return 1;
}
int JavaObjectClass(lua_State* L) {
  script::PushString(L, Self<JavaObject>(L)->className);
  return 1;
}
int JavaObjectId(lua_State* L) {
  script::PushString(L, Self<JavaObject>(L)->id);
  return 1;
}

template <class T>
void Widget(lua_State* L, const char* name, const std::function<void(script::ClassBuilder&)>& members = {}) {
  script::ClassBuilder b(L, name, "Component");
  ComponentClass<T>(b);
  if (members) members(b);
}

}  // namespace

void RegisterWidgetBindings(lua_State* L) {
  Widget<RectTransform>(L, "RectTransform", [](script::ClassBuilder& b) {
    b.Property("position", Get<&RectTransform::position>, Set<&RectTransform::position>)
        .Property("size", Get<&RectTransform::size>, Set<&RectTransform::size>)
        .Property("pivot", Get<&RectTransform::pivot>, Set<&RectTransform::pivot>);
  });
  Widget<EventSystem>(L, "EventSystem", [](script::ClassBuilder& b) {
    b.StaticProperty("current", CurrentEventSystem)
        .Property("pixelDragThreshold", Get<&EventSystem::pixelDragThreshold>, Set<&EventSystem::pixelDragThreshold>)
        .Method("IsPointerOverGameObject", PointerOverUI);
  });
  Widget<GraphicRaycaster>(L, "GraphicRaycaster",
                           [](script::ClassBuilder& b) { b.Property("eventCamera", RaycasterCamera, SetRaycasterCamera); });
  Widget<ScrollRect>(L, "ScrollRect", [](script::ClassBuilder& b) {
    b.Property("horizontalNormalizedPosition", ScrollPosition, SetScrollPosition)
        .Property("horizontal", Get<&ScrollRect::horizontal>, Set<&ScrollRect::horizontal>)
        .Property("contentWidth", Get<&ScrollRect::contentWidth>, Set<&ScrollRect::contentWidth>)
        .Property("viewportWidth", Get<&ScrollRect::viewportWidth>, Set<&ScrollRect::viewportWidth>);
  });
  Widget<Camera>(L, "Camera", [](script::ClassBuilder& b) {
    b.StaticProperty("main", MainCamera)
        .Property("position", Get<&Camera::position>, Set<&Camera::position>)
        .Property("orthographicSize", Get<&Camera::orthographicSize>, SetOrthographicSize);
  });
  Widget<engine::Grayscale>(L, "Grayscale");
  Widget<PolygonCollider2D>(L, "PolygonCollider2D", [](script::ClassBuilder& b) {
    b.Property("points", Points, SetPoints).Property("offset", Get<&PolygonCollider2D::offset>, Set<&PolygonCollider2D::offset>);
  });
  script::ClassBuilder(L, "Mesh", "Object")
      .For<Mesh>()
      .Property("vertices", MeshVertices)
      .Property("uv", MeshUV)
      .Property("triangles", MeshTriangles)
      .Property("vertexCount", MeshVertexCount);
  script::ClassBuilder(L, "AndroidJavaClass").For<JavaClass>().Constructor(NewJavaClass);
  script::ClassBuilder(L, "AndroidJavaObject")
      .For<JavaObject>()
      .Property("className", JavaObjectClass)
      .Property("id", JavaObjectId);
}

}  // namespace components::detail
