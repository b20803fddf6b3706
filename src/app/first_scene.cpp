/*
 * Turns a JSON scene description, read from the package or built in, into live engine objects. The
 * whole text is first parsed into a tree of plain nodes, with names, component types and nesting
 * checked on the way, so a fault found there leaves no half-built scene. The tree is then walked
 * to create the objects, parents first, while their components are queued and attached afterwards
 * in two passes. The queue points into the node tree, so that tree must stay alive and unchanged
 * until both passes are done.
 */
#include "app/first_scene.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "app/world.h"
#include "engine/bundles/widget_fields.h"
#include "engine/core/game_object.h"
#include "engine/core/json_text.h"
#include "engine/core/status.h"

namespace app {
namespace {

// The installer screen laid out over the reference resolution: a bar with its
// percentage low in the middle, the hint under it, the version in the corner.
const char* kDefaultScene = R"({"objects":[
  {"name":"GameManager","components":["GameManager"]},
  {"name":"Canvas","components":["Canvas","CanvasScaler"],"children":[
    {"name":"Installer","components":[
        {"type":"RectTransform","anchorMin":[0,0],"anchorMax":[1,1],"sizeDelta":[0,0]},
        {"type":"Image","color":"#101820"}],"children":[
      {"name":"progress","components":[
          {"type":"RectTransform","anchorMin":[0.15,0],"anchorMax":[0.85,0],"pivot":[0.5,0],
           "anchoredPosition":[0,200],"sizeDelta":[0,36]},
          {"type":"Image","color":"#2B3A4A"}],"children":[
        {"name":"Image","components":[
            {"type":"RectTransform","anchorMin":[0,0],"anchorMax":[1,1],"sizeDelta":[-8,-8]},
            {"type":"Image","color":"#3FA34D","imageType":"Filled","fillAmount":0}]},
        {"name":"Text","components":[
            {"type":"RectTransform","anchorMin":[0,0],"anchorMax":[1,1],"sizeDelta":[0,0]},
            {"type":"Text","fontSize":24,"color":"#FFFFFF","alignment":"MiddleCenter"}]}]},
      {"name":"hint","components":[
          {"type":"RectTransform","anchorMin":[0,0],"anchorMax":[1,0],"pivot":[0.5,0],
           "anchoredPosition":[0,130],"sizeDelta":[-200,48]},
          {"type":"Text","fontSize":28,"color":"#FFFFFF","alignment":"MiddleCenter"}]},
      {"name":"version","components":[
          {"type":"RectTransform","anchorMin":[1,0],"anchorMax":[1,0],"pivot":[1,0],
           "anchoredPosition":[-16,12],"sizeDelta":[400,32]},
          {"type":"Text","fontSize":20,"color":"#8899AA","alignment":"LowerRight"}]}]}]}]})";

struct Pending {
  engine::GameObject* go;
  const FirstSceneComponent* component;
};

constexpr int kMaxDepth = 64;

// Checks the type before reading fields, so an unknown type is reported as such even when its
// fields are malformed too. A value that is neither text nor an object makes at() throw a JSON
// exception, which ReadFirstScene translates.
FirstSceneComponent ComponentOf(const nlohmann::json& c, const std::string& objectName) {
  FirstSceneComponent out;
  out.type = c.is_string() ? c.get<std::string>() : c.at("type").get<std::string>();
  if (out.type != "GameManager" && !engine::IsWidgetType(out.type))
    throw engine::Error("unknown component '" + out.type + "' on '" + objectName + "'");
  if (c.is_string()) return out;
  try {
    out.fields = engine::ParseWidgetFields(c);
  } catch (const std::exception& e) {
    throw engine::Error(out.type + " on '" + objectName + "': " + e.what());
  }
  return out;
}

FirstSceneNode Node(const nlohmann::json& node, int depth) {
  // Roots start at depth 1, so a node at level 64 is accepted and its child at 65 throws. This
  // also bounds the recursion in Build, which walks the same tree.
  if (depth > kMaxDepth) throw engine::Error("objects nest deeper than " + std::to_string(kMaxDepth) + " levels");
  if (!node.is_object() || !node.contains("name") || !node["name"].is_string())
    throw engine::Error("every object needs a \"name\" text");
  FirstSceneNode out;
  out.name = node["name"].get<std::string>();
  // A missing "active" keeps the default of true; a value that is not a boolean throws.
  if (node.contains("active")) out.active = node["active"].get<bool>();
  for (const auto& c : engine::ListMember(node, "components")) out.components.push_back(ComponentOf(c, out.name));
  for (const auto& child : engine::ListMember(node, "children")) out.children.push_back(Node(child, depth + 1));
  return out;
}

void Build(const FirstSceneNode& node, engine::GameObject* parent, std::vector<Pending>& pending) {
  engine::GameObject* go = engine::GameObject::Create(node.name, parent);
  if (!node.active) go->SetActive(false);
  // Bind by reference: the address of a loop copy would dangle once this call returns.
  for (const FirstSceneComponent& c : node.components) pending.push_back({go, &c});
  for (const FirstSceneNode& child : node.children) Build(child, go, pending);
}

}  // namespace

std::vector<FirstSceneNode> ReadFirstScene(std::string_view text) {
  try {
    nlohmann::json doc = engine::ParseJson(text);
    if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array())
      throw engine::Error("no \"objects\" list");
    std::vector<FirstSceneNode> roots;
    for (const auto& node : doc["objects"]) roots.push_back(Node(node, 1));
    return roots;
  } catch (const nlohmann::json::exception& e) {
    // JSON exceptions do not derive from std::runtime_error, so without this translation they
    // would slip past the handler in LoadFirstScene that adds the path.
    throw engine::Error(e.what());
  }
}

void LoadFirstScene(const std::string& packageDir, World& world) {
  std::string path = packageDir + "/scene.json";
  std::vector<FirstSceneNode> roots;
  try {
    std::ifstream in(path, std::ios::binary);
    // Only a file that cannot be opened selects the default; an empty one is still parsed as it
    // stands.
    roots = ReadFirstScene(in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string(kDefaultScene));
  } catch (const std::runtime_error& e) {
    throw engine::Error("broken first scene '" + path + "': " + e.what());
  }
  std::vector<Pending> pending;
  for (const FirstSceneNode& root : roots) Build(root, nullptr, pending);
  for (const Pending& p : pending)
    if (p.component->type != "GameManager") engine::AddWidget(*p.go, p.component->type, p.component->fields);
  // Comes last even though the default scene lists GameManager first: the application it starts
  // then finds every object and widget in place.
  for (const Pending& p : pending)
    if (p.component->type == "GameManager") world.AddGameManager(p.go);
}

}  // namespace app
