// The UI event system and the UI raycaster.
//
// The event system turns pointer presses, moves and releases into UI events for
// the topmost UI object under the pointer: pointer enter and exit, down, up and
// click (click only when released over the object that took the press), and
// initialise-potential-drag, begin drag, drag, end drag and drop once the pointer
// has moved `pixelDragThreshold` pixels while held. Each event goes to the first
// object from the hit up through its parents that has a handler of its kind.
// The first enabled event system is the current one.
//
// The raycaster lives on a canvas object and finds the graphics below it whose
// rectangle holds the pointer and that accept the hit (Graphic::IsRaycastLocationValid).
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/ui/ui_events.h"

namespace engine {

class Camera;

enum class PointerPhase { Down, Move, Up };

class EventSystem : public Component {
 public:
  int pixelDragThreshold = 10;

  // The current event system, or nullptr.
  static EventSystem* current();

  // Clears `results` and fills it with the hits of every active raycaster, topmost first.
  void RaycastAll(const PointerEventData& data, std::vector<RaycastResult>& results) const;
  // True when the last pointer event this system processed was over a UI object.
  bool IsPointerOverGameObject() const { return overUI_; }
  // Processes one pointer event at a screen position (the pointer input calls this).
  void ProcessPointer(PointerPhase phase, Vector2 position);

  void OnEnable() override;
  void OnDisable() override;
  const char* TypeName() const override { return "EventSystem"; }

 private:
  void HandleEnterExit(GameObject* over);
  void Press(GameObject* over);
  void MoveHeld();
  void Release(GameObject* over);

  std::shared_ptr<PointerEventData> pointer_;
  std::vector<RaycastResult> hits_;
  bool held_ = false;
  bool overUI_ = false;
};

class GraphicRaycaster : public Component {
 public:
  // The camera the canvas is seen through; none for a canvas drawn over the screen.
  ObjectHandle eventCamera;

  // Appends the graphics under data.position, topmost first.
  void Raycast(const PointerEventData& data, std::vector<RaycastResult>& results) const;

  const char* TypeName() const override { return "GraphicRaycaster"; }
};

}  // namespace engine
