// Bindings of ScrollRectHelper, RawGraphic, CommonInterface, BurnToFadeOut and UIPolygon.
#include "components/bindings_internal.h"
#include "components/burn_to_fade_out.h"
#include "components/common_interface.h"
#include "components/raw_graphic.h"
#include "components/scroll_rect_helper.h"
#include "components/ui_polygon.h"
#include "engine/core/camera.h"
#include "engine/ui/mesh.h"

namespace components::detail {
namespace {

// ---- ScrollRectHelper -------------------------------------------------------------

int BeginDrag(lua_State* L) {
  Self<ScrollRectHelper>(L)->OnBeginDrag();
  return 0;
}
int EndDrag(lua_State* L) {
  Self<ScrollRectHelper>(L)->OnEndDrag();
  return 0;
}
int AddListener(lua_State* L) {
  ScrollRectHelper* h = Self<ScrollRectHelper>(L);
  script::Callback fn = script::Callback::FromStack(L, 2);
  // An empty callback is forwarded as an empty listener. Wrapping it in the lambda below would
  // give a non-empty std::function with nothing to run.
  if (!fn) {
    h->AddOnPageChangeLuaListener({});
    return 0;
  }
  // The callback is captured by value because the listener is kept beyond this call. On a page
  // change the inner lambda pushes the page number and returns 1, the number of arguments it
  // pushed.
  h->AddOnPageChangeLuaListener([fn](int page) {
    fn.Call([page](lua_State* S) {
      lua_pushinteger(S, page);
      return 1;
    });
  });
  return 0;
}
int View(lua_State* L) {
  script::PushObject(L, Self<ScrollRectHelper>(L)->scrollRect());
  return 1;
}
int SetView(lua_State* L) {
  ScrollRectHelper* h = Self<ScrollRectHelper>(L);
  h->set_scrollRect(script::CheckObject<engine::ScrollRect>(L, 2, true));
  return 0;
}
int TotalPage(lua_State* L) {
  lua_pushinteger(L, Self<ScrollRectHelper>(L)->totalPage());
  return 1;
}
int SetTotalPage(lua_State* L) {
  ScrollRectHelper* h = Self<ScrollRectHelper>(L);
  // The integer is passed on as it is; limits on the page count are left to the setter.
  h->set_totalPage(script::CheckInt(L, 2));
  return 0;
}
int CurrentPage(lua_State* L) {
  lua_pushinteger(L, Self<ScrollRectHelper>(L)->currentPage());
  return 1;
}
int SetCurrentPage(lua_State* L) {
  ScrollRectHelper* h = Self<ScrollRectHelper>(L);
  h->set_currentPage(script::CheckInt(L, 2));
  return 0;
}

// ---- RawGraphic ---------------------------------------------------------------------

int Rebuild(lua_State* L) {
  RawGraphic* g = Self<RawGraphic>(L);
  int stage = script::CheckInt(L, 2);
  // The check guards the cast to CanvasUpdate: stages 0 to 4 pass, while -1 or 5 raises a script
  // error that names the number and leaves the graphic alone.
  if (stage < 0 || stage > 4) throw script::ScriptError("failed to rebuild: " + std::to_string(stage) + " is no update stage (0 to 4)");
  g->Rebuild(static_cast<engine::CanvasUpdate>(stage));
  return 0;
}
int UpdateMesh(lua_State* L) {
  Self<RawGraphic>(L)->UpdateMesh();
  return 0;
}
int GraphicMesh(lua_State* L) {
  script::PushObject(L, Self<RawGraphic>(L)->mesh());
  return 1;
}
int SetGraphicMesh(lua_State* L) {
  RawGraphic* g = Self<RawGraphic>(L);
  g->set_mesh(script::CheckObject<engine::Mesh>(L, 2, true));
  return 0;
}
int Texture(lua_State* L) {
  script::PushObject(L, Self<RawGraphic>(L)->texture());
  return 1;
}
int SetTexture(lua_State* L) {
  RawGraphic* g = Self<RawGraphic>(L);
  g->set_texture(script::CheckObject<engine::Texture2D>(L, 2, true));
  return 0;
}
int MainTexture(lua_State* L) {
  script::PushObject(L, Self<RawGraphic>(L)->mainTexture());
  return 1;
}
int Vertices(lua_State* L) {
  const auto& v = Self<RawGraphic>(L)->vertices;
  PushVectorList(L, v.begin(), v.end());
  return 1;
}
int SetVertices(lua_State* L) {
  RawGraphic* g = Self<RawGraphic>(L);
  // The whole list is converted into a temporary first, so a bad entry raises its error while the
  // graphic still has its old vertices.
  auto v = CheckVector3List(L, 2, 4, "vertices");
  // std::copy overwrites elements in place and never grows the destination, so the list must not
  // be longer than `vertices`. Neither UpdateMesh nor Rebuild is called here.
  std::copy(v.begin(), v.end(), g->vertices.begin());
  return 0;
}
int UV(lua_State* L) {
  const auto& v = Self<RawGraphic>(L)->uv;
  PushVectorList(L, v.begin(), v.end());
  return 1;
}
int SetUV(lua_State* L) {
  RawGraphic* g = Self<RawGraphic>(L);
  // Follows the same pattern as SetVertices: check everything, then overwrite in place, without
  // triggering a mesh update.
  auto v = CheckVector2List(L, 2, 4, "uv");
  std::copy(v.begin(), v.end(), g->uv.begin());
  return 0;
}

int BurnMaterial(lua_State* L) {
  script::PushObject(L, Self<BurnToFadeOut>(L)->material());
  return 1;
}

// ---- CommonInterface ---------------------------------------------------------------

int PointerClick(lua_State* L) {
  CommonInterface::PointerClickHandler(*script::CheckObject<engine::GameObject>(L, 1));
  return 0;
}
int JavaActivity(lua_State* L) {
  // This is a borrowed raw pointer; the script argument remains in slot 1 for the whole call.
  auto* javaClass = script::CheckShared<engine::android::JavaClass>(L, 1);
  auto object = CommonInterface::GetAndroidJavaActivity(*javaClass, script::CheckString(L, 2));
  // The result is moved into a shared_ptr so that the script value can own it after this function
  // returns.
  script::PushShared(L, std::make_shared<engine::android::JavaObject>(std::move(object)));
  return 1;
}
int CameraGray(lua_State* L) {
  CommonInterface::cameraGray(*script::CheckObject<engine::Camera>(L, 1), script::CheckBool(L, 2));
  return 0;
}
int SetTable(lua_State* L) {
  script::CheckTable(L, 1);
  script::ByteArray bytes = script::CheckByteArray(L, 2);
  // Index 1 is the table's stack slot, not a value, so nothing may be inserted below it before the
  // call. The count in slot 3 is checked before setTable starts.
  CommonInterface::setTable(L, 1, bytes, script::CheckInt(L, 3));
  return 0;
}
int SetMeshUV(lua_State* L) {
  engine::Mesh* mesh = script::CheckObject<engine::Mesh>(L, 1);
  script::CheckTable(L, 2);
  CommonInterface::setUV(*mesh, L, 2);
  return 0;
}

// Declares a script class for the component type T under `name`, with `base` as its parent, and
// then lets `members` add the members specific to T. The callback runs before this function
// returns, while the builder `b` is still alive.
template <class T>
void Component(lua_State* L, const char* name, const char* base, const std::function<void(script::ClassBuilder&)>& members = {}) {
  script::ClassBuilder b(L, name, base);
  ComponentClass<T>(b);
  // The default is an empty std::function, which would throw if called; UIPolygon relies on this
  // test.
  if (members) members(b);
}

}  // namespace

void RegisterHelperBindings(lua_State* L) {
  Component<ScrollRectHelper>(L, "ScrollRectHelper", "Component", [](script::ClassBuilder& b) {
    b.Method("OnBeginDrag", BeginDrag)
        .Method("OnEndDrag", EndDrag)
        .Method("AddOnPageChangeLuaListener", AddListener)
        .Property("_scrollrect", View, SetView)
        .Property("totalPage", TotalPage, SetTotalPage)
        .Property("currentPage", CurrentPage, SetCurrentPage);
  });
  // `mainTexture` is given a getter only, whereas the other properties here have a setter that
  // checks its argument before changing the graphic.
  Component<RawGraphic>(L, "RawGraphic", "Component", [](script::ClassBuilder& b) {
    b.Method("Rebuild", Rebuild)
        .Method("UpdateMesh", UpdateMesh)
        .Property("mesh", GraphicMesh, SetGraphicMesh)
        .Property("texture", Texture, SetTexture)
        .Property("vertices", Vertices, SetVertices)
        .Property("uv", UV, SetUV)
        .Property("mainTexture", MainTexture);
  });
  // Only static functions are registered, with no C++ type and no constructor, so scripts use the
  // class as a plain namespace.
  script::ClassBuilder(L, "CommonInterface")
      .Static("PointerClickHandler", PointerClick)
      .Static("GetAndroidJavaActivity", JavaActivity)
      .Static("cameraGray", CameraGray)
      .Static("setTable", SetTable)
      .Static("setUV", SetMeshUV);
  // `alphaCutoff` is read and written through accessors generated from the member pointer;
  // `material` has no setter.
  Component<BurnToFadeOut>(L, "BurnToFadeOut", "Component", [](script::ClassBuilder& b) {
    b.Property("alphaCutoff", Get<&BurnToFadeOut::alphaCutoff>, Set<&BurnToFadeOut::alphaCutoff>)
        .Property("material", BurnMaterial);
  });
  // Adds no members of its own; the parent is "Image" rather than "Component", so image properties
  // are reached through inheritance.
  Component<UIPolygon>(L, "UIPolygon", "Image");
}

}  // namespace components::detail
