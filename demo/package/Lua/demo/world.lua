-- Draws a title and a ticking counter under "Canvas", then quits by itself.
local world = {}
local ticker

local function Label(name, text)
  local canvas = GameObject.Find("Canvas")
  local go = GameObject.New(name, canvas)
  local label = go:AddComponent(Text)
  label.text = text
  return label
end

function world.Start(newsText)
  Label("Title", "conch demo: the script world is alive")
  if newsText then Label("News", newsText) end
  local counter = Label("Counter", "tick 0")
  local ticks = 0
  ticker = Timer.After(0.5, function() end)
  local function tick()
    ticks = ticks + 1
    counter.text = "tick " .. ticks
    if ticks < 4 then
      ticker = Timer.After(0.5, tick)
    else
      world.Stop("done")
    end
  end
  ticker = Timer.After(0.5, tick)
end

function world.Stop(why)
  Debug.Log("demo quits: " .. why)
  Application.Quit(0)
end

return world
