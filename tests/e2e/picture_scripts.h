// Lua scripts shared by the picture tests: a small screen laid out by anchors, with
// a button whose click is printed.
#pragma once

namespace e2e {

// A 320 x 180 design scaled to the screen: a dark background, a half-filled red
// bar along the bottom, a Chinese title, and a blue button in the middle that
// prints "clicked" and quits when clicked. Once 10 frames have run it creates the
// file named by arg[1] (when given).
inline const char* kPictureScript = R"lua(
GameObject.New("EventSystem"):AddComponent(EventSystem)
local canvas = GameObject.New("Canvas")
canvas:AddComponent(Canvas)
canvas:AddComponent(GraphicRaycaster)
local scaler = canvas:AddComponent(CanvasScaler)
scaler.referenceResolution = Vector2(320, 180)
scaler.matchWidthOrHeight = 1
local function box(name, amin, amax, pos, size, color)
  local go = GameObject.New(name, canvas)
  local rt = go:AddComponent(RectTransform)
  rt.anchorMin, rt.anchorMax, rt.anchoredPosition, rt.sizeDelta = amin, amax, pos, size
  local img = go:AddComponent(Image)
  img.color = color
  return img, rt
end
box("Back", Vector2(0, 0), Vector2(1, 1), Vector2(0, 0), Vector2(0, 0), "#102030")
local fill = box("Bar", Vector2(0, 0), Vector2(1, 0), Vector2(0, 20), Vector2(-40, 20), "#FF0000")
fill.type, fill.fillAmount = "Filled", 0.5
local button = box("Button", Vector2(0.5, 0.5), Vector2(0.5, 0.5), Vector2(0, 0), Vector2(60, 30), "#3366CC")
local title = GameObject.New("Title", canvas)
local rt = title:AddComponent(RectTransform)
rt.anchorMin, rt.anchorMax, rt.pivot, rt.sizeDelta = Vector2(0, 1), Vector2(1, 1), Vector2(0.5, 1), Vector2(0, 40)
local text = title:AddComponent(Text)
text.text, text.fontSize, text.color, text.alignment = "港口 conch", 20, "#FFFFFF", "MiddleCenter"
Eventer.add(button, 4, function(d)
  print(string.format("clicked %g,%g", d.position.x, d.position.y))
  Application.Quit(0)
end)
local frames = 0
Timer.Every(function()
  frames = frames + 1
  if frames == 10 and arg[1] then FileUtils.create(arg[1], "ready") end
end)
Timer.After(tonumber(arg[2] or "0.5"), function() print("timed out") Application.Quit(arg[1] and 3 or 0) end)
)lua";

}  // namespace e2e
