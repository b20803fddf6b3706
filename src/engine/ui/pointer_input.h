// Pointer input: presses, moves and releases of the one pointer (mouse or first
// touch), injected by tests or played from an input file.
//
// Each event is handled at once, in two steps:
// 1. Scene objects: a press goes to the topmost 2D collider under the pointer (seen
//    through the main camera, or one world unit per pixel without one); that object
//    takes OnMouseDown, then OnMouseDrag at each move while held and OnMouseUp at the
//    release, whether or not the pointer is over UI.
// 2. UI: the current event system, if any, processes the event (event_system.h).
//
// Thread safety: main thread only.
#pragma once

#include "engine/core/vector.h"

namespace engine {

class GameObject;

// The role of a component that takes pointer presses on its object's collider.
class MouseEventReceiver {
 public:
  virtual ~MouseEventReceiver() = default;
  virtual void OnMouseDown() {}
  virtual void OnMouseDrag() {}
  virtual void OnMouseUp() {}
};

class Pointer {
 public:
  // The pointer's current screen position in pixels from the lower left.
  static Vector2 position();
  // True between a press and its release.
  static bool held();

  // A press at a screen position. A press while held is logged and ignored.
  static void Down(Vector2 screen);
  // A move to a screen position (a drag while held).
  static void Move(Vector2 screen);
  // A release at a screen position. A release while not held only moves the pointer.
  static void Up(Vector2 screen);

  // The object of the topmost active 2D collider under a screen point (the one
  // added last when several overlap), or nullptr.
  static GameObject* PickCollider(Vector2 screen);
};

}  // namespace engine
