/*
 * Reads prefab JSON into a tree of PrefabNode values and builds live objects from such a tree.
 * Reading rejects malformed objects and unknown component types before anything is created.
 * Building takes two passes, first the whole object tree and then the widgets, so a widget is
 * added when the objects around it already exist.
 */
#include "engine/assets/prefab.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/core/game_object.h"

namespace engine {
namespace {

using Json = nlohmann::json;

constexpr int kMaxDepth = 64;

PrefabNode Node(const Json& j, int depth) {
  // The root has depth 0, so depth 64 is accepted and 65 refused, which bounds the recursion.
  if (depth > kMaxDepth) throw std::runtime_error("objects nest deeper than 64 levels");
  if (!j.is_object() || !j.contains("name") || !j["name"].is_string())
    throw std::runtime_error("every object needs a \"name\" text");
  PrefabNode node;
  node.name = j["name"].get<std::string>();
  if (j.contains("active")) node.active = j["active"].get<bool>();
  for (const Json& c : j.value("components", Json::array())) {
    PrefabComponent comp;
    // A component may be a bare type name, which leaves its fields at their defaults.
    if (c.is_string()) {
      comp.type = c.get<std::string>();
    } else {
      comp.type = c.at("type").get<std::string>();
      // Only a runtime_error gains the component and object names here; the JSON library's
      // exceptions have another base and go straight on to Parse.
      try {
        comp.fields = ParseWidgetFields(c);
      } catch (const std::runtime_error& e) {
        throw std::runtime_error(comp.type + " on '" + node.name + "': " + e.what());
      }
    }
    if (!IsWidgetType(comp.type))
      throw std::runtime_error("unknown component '" + comp.type + "' on '" + node.name + "'");
    node.components.push_back(std::move(comp));
  }
  for (const Json& child : j.value("children", Json::array())) node.children.push_back(Node(child, depth + 1));
  return node;
}

// The Json is gone on return, so `fn` has to return values that own their data.
template <class Fn>
auto Parse(std::string_view json, const std::string& what, Fn fn) {
  try {
    return fn(Json::parse(json));
  } catch (const std::exception& e) {
    throw std::runtime_error("failed to read prefab '" + what + "': " + e.what());
  }
}

struct Pending {
  ObjectHandle go;  // a component's Awake may destroy objects of the tree
  // Points into the PrefabNode tree, which must stay alive and unchanged until the widgets are
  // added.
  const PrefabComponent* component;
};

GameObject* CreateTree(const PrefabNode& node, GameObject* parent, std::vector<Pending>& pending) {
  GameObject* go = GameObject::Create(node.name, parent);
  if (!node.active) go->SetActive(false);
  // Parents come before children: a root with A and a child with B queue A, then B.
  for (const PrefabComponent& c : node.components) pending.push_back({go->handle(), &c});
  for (const PrefabNode& child : node.children) CreateTree(child, go, pending);
  return go;
}

}  // namespace

PrefabNode ParsePrefabNode(std::string_view json, const std::string& what) {
  return Parse(json, what, [](const Json& j) { return Node(j, 0); });
}

std::vector<PrefabNode> ParsePrefabRoots(std::string_view json, const std::string& what) {
  return Parse(json, what, [](const Json& j) {
    if (!j.is_object() || !j.contains("roots") || !j["roots"].is_array())
      throw std::runtime_error("no \"roots\" list");
    std::vector<PrefabNode> roots;
    for (const Json& node : j["roots"]) roots.push_back(Node(node, 0));
    return roots;
  });
}

GameObject* BuildPrefabNode(const PrefabNode& node, GameObject* parent) {
  std::vector<Pending> pending;
  GameObject* root = CreateTree(node, parent, pending);
  // Each handle is resolved just before use, so objects destroyed by an earlier widget are
  // skipped.
  for (const Pending& p : pending)
    if (auto* go = ResolveAs<GameObject>(p.go)) AddWidget(*go, p.component->type, p.component->fields);
  return root;
}

}  // namespace engine
