#include "app/first_scene.h"

#include <fstream>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

#include "boot/game_manager.h"
#include "engine/core/game_object.h"
#include "engine/assets/widget_fields.h"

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
  std::string component;
  engine::WidgetFields fields;
};

constexpr int kMaxDepth = 64;

void Build(const nlohmann::json& node, engine::GameObject* parent, std::vector<Pending>& pending, int depth = 1) {
  if (depth > kMaxDepth) throw std::runtime_error("objects nest deeper than " + std::to_string(kMaxDepth) + " levels");
  if (!node.is_object() || !node.contains("name") || !node["name"].is_string())
    throw std::runtime_error("every object needs a \"name\" text");
  engine::GameObject* go = engine::GameObject::Create(node["name"].get<std::string>(), parent);
  if (node.contains("active")) go->SetActive(node["active"].get<bool>());
  for (const auto& c : node.value("components", nlohmann::json::array())) {
    std::string name = c.is_string() ? c.get<std::string>() : c.at("type").get<std::string>();
    if (name != "GameManager" && !engine::IsWidgetType(name))
      throw std::runtime_error("unknown component '" + name + "' on '" + go->Path() + "'");
    try {
      pending.push_back({go, name, engine::ParseWidgetFields(c)});
    } catch (const std::runtime_error& e) {
      throw std::runtime_error(name + " on '" + go->Path() + "': " + e.what());
    }
  }
  for (const auto& child : node.value("children", nlohmann::json::array())) Build(child, go, pending, depth + 1);
}

}  // namespace

void LoadFirstScene(const std::string& packageDir) {
  std::string path = packageDir + "/scene.json";
  nlohmann::json doc;
  try {
    std::ifstream in(path);
    doc = in ? nlohmann::json::parse(in) : nlohmann::json::parse(kDefaultScene);
  } catch (const nlohmann::json::exception& e) {
    throw std::runtime_error("broken first scene '" + path + "': " + e.what());
  }
  std::vector<Pending> pending;
  try {
    if (!doc.contains("objects") || !doc["objects"].is_array()) throw std::runtime_error("no \"objects\" list");
    for (const auto& node : doc["objects"]) Build(node, nullptr, pending);
  } catch (const nlohmann::json::exception& e) {
    throw std::runtime_error("broken first scene '" + path + "': " + e.what());
  } catch (const std::runtime_error& e) {
    throw std::runtime_error("broken first scene '" + path + "': " + e.what());
  }
  for (const Pending& p : pending)
    if (p.component != "GameManager") engine::AddWidget(*p.go, p.component, p.fields);
  for (const Pending& p : pending)
    if (p.component == "GameManager") p.go->AddComponent<boot::GameManager>();
}

}  // namespace app
