#include "app/first_scene.h"

#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <stdexcept>
#include <vector>

#include "app/world.h"
#include "engine/core/game_object.h"
#include "engine/core/json_text.h"
#include "engine/core/status.h"
#include "engine/ui/ui.h"

namespace app {
namespace {

const char* kDefaultScene = R"({"objects":[
  {"name":"GameManager","components":["GameManager"]},
  {"name":"Canvas","components":["Canvas","CanvasScaler"],"children":[
    {"name":"Installer","children":[
      {"name":"progress","children":[
        {"name":"Image","components":["Image"]},
        {"name":"Text","components":["Text"]}]},
      {"name":"hint","components":["Text"]},
      {"name":"version","components":["Text"]}]}]}]})";

using Factory = std::function<void(engine::GameObject*)>;

const std::map<std::string, Factory>& Widgets() {
  static const std::map<std::string, Factory> widgets = {
      {"Canvas", [](engine::GameObject* go) { go->AddComponent<engine::Canvas>(); }},
      {"CanvasScaler", [](engine::GameObject* go) { go->AddComponent<engine::CanvasScaler>(); }},
      {"Text", [](engine::GameObject* go) { go->AddComponent<engine::Text>(); }},
      {"Image", [](engine::GameObject* go) { go->AddComponent<engine::Image>(); }},
  };
  return widgets;
}

struct Pending {
  engine::GameObject* go;
  const std::string* component;
};

constexpr int kMaxDepth = 64;

FirstSceneNode Node(const nlohmann::json& node, int depth) {
  if (depth > kMaxDepth) throw engine::Error("objects nest deeper than " + std::to_string(kMaxDepth) + " levels");
  if (!node.is_object() || !node.contains("name") || !node["name"].is_string())
    throw engine::Error("every object needs a \"name\" text");
  FirstSceneNode out;
  out.name = node["name"].get<std::string>();
  if (node.contains("active")) out.active = node["active"].get<bool>();
  for (const auto& c : engine::ListMember(node, "components")) {
    std::string name = c.get<std::string>();
    if (name != "GameManager" && !Widgets().count(name))
      throw engine::Error("unknown component '" + name + "' on '" + out.name + "'");
    out.components.push_back(std::move(name));
  }
  for (const auto& child : engine::ListMember(node, "children")) out.children.push_back(Node(child, depth + 1));
  return out;
}

void Build(const FirstSceneNode& node, engine::GameObject* parent, std::vector<Pending>& pending) {
  engine::GameObject* go = engine::GameObject::Create(node.name, parent);
  if (!node.active) go->SetActive(false);
  for (const std::string& c : node.components) pending.push_back({go, &c});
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
    throw engine::Error(e.what());
  }
}

void LoadFirstScene(const std::string& packageDir, World& world) {
  std::string path = packageDir + "/scene.json";
  std::vector<FirstSceneNode> roots;
  try {
    std::ifstream in(path, std::ios::binary);
    roots = ReadFirstScene(in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string(kDefaultScene));
  } catch (const std::runtime_error& e) {
    throw engine::Error("broken first scene '" + path + "': " + e.what());
  }
  std::vector<Pending> pending;
  for (const FirstSceneNode& root : roots) Build(root, nullptr, pending);
  for (const Pending& p : pending)
    if (*p.component != "GameManager") Widgets().at(*p.component)(p.go);
  for (const Pending& p : pending)
    if (*p.component == "GameManager") world.AddGameManager(p.go);
}

}  // namespace app
