/*
 * Turns JSON text into plain node trees, and node trees into scene objects, as two separate
 * stages. Parsing checks names, nesting, component types and fields, so a broken template fails
 * before any object exists. Building then creates the whole object tree and only afterwards
 * attaches the components, going to the widget code or to a builder registered for the type. The
 * builder table is the one piece of shared state, and a lock guards it because parsing may run on
 * any thread.
 */
#include "engine/bundles/prefab.h"

#include <mutex>

#include "engine/core/game_object.h"
#include "engine/core/json_text.h"
#include "engine/core/status.h"
#include "engine/ui/ui.h"

namespace engine {
namespace {

using Json = nlohmann::json;

// Bounds the recursion of Node. The root counts as depth 0, so an object at depth 64 is still
// accepted and one at 65 throws.
constexpr int kMaxDepth = 64;

struct AddedComponents {
  std::mutex lock;
  std::map<std::string, TemplateComponentBuilder> builders;
};

// Allocated once and never freed, so the table stays usable while other static objects are
// destroyed at exit.
AddedComponents& Added() {
  static AddedComponents* added = new AddedComponents;
  return *added;
}

// Returns a copy, or an empty function for an unknown type. The copy lets the caller run the
// builder after the lock is released, so a builder may itself call AddTemplateComponent without a
// deadlock.
TemplateComponentBuilder AddedBuilder(const std::string& type) {
  AddedComponents& a = Added();
  std::lock_guard hold(a.lock);
  auto it = a.builders.find(type);
  return it == a.builders.end() ? nullptr : it->second;
}

PrefabMaterial MaterialOf(const Json& j) {
  if (!j.is_object()) throw engine::Error("a \"material\" must be an object");
  // A material that names no shader gets "UI/Default"; a float whose value is not a number makes
  // the conversion below throw.
  PrefabMaterial m{j.value("shader", std::string("UI/Default")), {}};
  const Json floats = j.value("floats", Json::object());
  if (!floats.is_object()) throw engine::Error("a material's \"floats\" must be an object");
  for (const auto& [name, value] : floats.items()) m.floats[name] = value.get<float>();
  return m;
}

PrefabComponent ComponentOf(const Json& c, const std::string& objectName) {
  PrefabComponent comp;
  comp.type = c.is_string() ? c.get<std::string>() : c.at("type").get<std::string>();
  const bool widget = IsWidgetType(comp.type);
  if (!widget && !AddedBuilder(comp.type))
    throw engine::Error("unknown component '" + comp.type + "' on '" + objectName + "'");
  // A bare type name is checked like the object form but carries no fields, so the component gets
  // its defaults.
  if (c.is_string()) return comp;
  try {
    if (widget) {
      comp.fields = ParseWidgetFields(c);
      if (comp.type == "Image" && c.contains("material")) comp.material = MaterialOf(c["material"]);
    } else {
      // An added type receives just its number fields; texts, booleans, lists and objects are
      // passed over without an error.
      for (const auto& [name, value] : c.items())
        if (value.is_number()) comp.numbers[name] = value.get<float>();
    }
  } catch (const std::exception& e) {
    // Puts the component and object names before the reason, and Parse adds the prefab's name in
    // front of that.
    throw engine::Error(comp.type + " on '" + objectName + "': " + e.what());
  }
  return comp;
}

PrefabNode Node(const Json& j, int depth) {
  if (depth > kMaxDepth) throw engine::Error("objects nest deeper than 64 levels");
  if (!j.is_object() || !j.contains("name") || !j["name"].is_string())
    throw engine::Error("every object needs a \"name\" text");
  PrefabNode node;
  node.name = j["name"].get<std::string>();
  if (j.contains("active")) node.active = j["active"].get<bool>();
  for (const Json& c : ListMember(j, "components")) node.components.push_back(ComponentOf(c, node.name));
  for (const Json& child : ListMember(j, "children")) node.children.push_back(Node(child, depth + 1));
  return node;
}

// Runs the text parse and `fn` under one handler, so errors from the JSON library and from the
// checks here reach the caller in the same form.
template <class Fn>
auto Parse(std::string_view json, const std::string& what, Fn fn) {
  try {
    return fn(ParseJson(json));
  } catch (const std::exception& e) {
    throw engine::Error("failed to read prefab '" + what + "': " + e.what());
  }
}

struct Pending {
  ObjectHandle go;  // a component's Awake may destroy objects of the tree
  // Points into the node tree being built, which must therefore stay alive and unchanged until the
  // last component is added.
  const PrefabComponent* component;
};

GameObject* CreateTree(const PrefabNode& node, GameObject* parent, std::vector<Pending>& pending) {
  GameObject* go = GameObject::Create(node.name, parent);
  // Done before any component is attached, so the components of an inactive node are added to an
  // object already switched off.
  if (!node.active) go->SetActive(false);
  for (const PrefabComponent& c : node.components) pending.push_back({go->handle(), &c});
  for (const PrefabNode& child : node.children) CreateTree(child, go, pending);
  return go;
}

void AddComponent(GameObject& go, const PrefabComponent& c) {
  // Widget names win over added types, so a builder registered as "Text" is not used. A type with
  // neither goes on to AddWidget, which throws.
  if (TemplateComponentBuilder build = IsWidgetType(c.type) ? nullptr : AddedBuilder(c.type)) {
    build(&go, c);
    return;
  }
  Component* added = AddWidget(go, c.type, c.fields);
  if (auto* image = dynamic_cast<Image*>(added); image && c.material) {
    Material* m = image->CreateOwnMaterial(c.material->shader);
    for (const auto& [name, value] : c.material->floats) m->SetFloat(name, value);
  }
}

}  // namespace

void AddTemplateComponent(const std::string& type, TemplateComponentBuilder build) {
  AddedComponents& a = Added();
  std::lock_guard hold(a.lock);
  a.builders[type] = std::move(build);
}

PrefabNode ParsePrefabNode(std::string_view json, const std::string& what) {
  return Parse(json, what, [](const Json& j) { return Node(j, 0); });
}

std::vector<PrefabNode> ParsePrefabRoots(std::string_view json, const std::string& what) {
  return Parse(json, what, [](const Json& j) {
    if (!j.is_object() || !j.contains("roots") || !j["roots"].is_array()) throw engine::Error("no \"roots\" list");
    std::vector<PrefabNode> roots;
    for (const Json& node : j["roots"]) roots.push_back(Node(node, 0));
    return roots;
  });
}

GameObject* BuildPrefabNode(const PrefabNode& node, GameObject* parent) {
  std::vector<Pending> pending;
  GameObject* root = CreateTree(node, parent, pending);
  // Runs in tree order, parents before children. An object that an earlier component destroyed no
  // longer resolves, and its remaining components are skipped.
  for (const Pending& p : pending)
    if (auto* go = ResolveAs<GameObject>(p.go)) AddComponent(*go, *p.component);
  return root;
}

}  // namespace engine
