-- Draws a title and a ticking counter under "Canvas", then quits by itself. When the
-- game runs from resource bundles it also opens the harbor scene, puts up the notice
-- board prefab with the harbor sprite atlas, and, when this release has a ferry,
-- fetches the ferry timetable bundle on first use and shows it.
local release = require("demo.release")
local world = {}
local ticker
local waiting = 0  -- bundle work still running; the world quits only when it is done

-- The rows of the world's texts down the left of the screen, top first.
local rows = { Title = 0, Release = 1, News = 2, Scene = 4, Ferry = 5, Counter = 7 }

local function Label(name, text)
  local canvas = GameObject.Find("Canvas")
  local go = GameObject.New(name, canvas)
  local rect = go:AddComponent(RectTransform)
  rect.anchorMin, rect.anchorMax, rect.pivot = Vector2(0, 1), Vector2(0, 1), Vector2(0, 1)
  local row = rows[name] or 5
  rect.anchoredPosition = Vector2(60, row == 0 and -40 or -80 - row * 50)
  rect.sizeDelta = Vector2(680, row == 0 and 60 or 44)
  local label = go:AddComponent(Text)
  label.fontSize = row == 0 and 40 or 24
  label.color = row == 0 and "#F0E6C8" or "#FFFFFF"
  label.text = text
  return label
end

local function SetText(root, child, text)
  root:FindChild(child):GetComponent(Text).text = text
end

local function OpenHarbor(rm)
  waiting = waiting + 1
  rm:LoadAssetBundle(ResourceManager.GetABNameHash("scenes_harbor"))
  rm:LoadSceneAdditive("Harbor", function()
    local harbor = GameObject.Find("Harbor")
    local places = {}
    for _, name in ipairs({ "Quay", "Tavern", "Pier" }) do
      if harbor and harbor:FindChild(name) then places[#places + 1] = name end
    end
    Label("Scene", "scene Harbor open: " .. table.concat(places, ", "))
    waiting = waiting - 1
  end)
end

local function PutUpNoticeBoard(rm)
  local canvas = GameObject.Find("Canvas")
  local board = GameObject.Instantiate(rm:Load("UI/Harbor/NoticeBoard", GameObject), canvas)
  local atlas = rm:LoadSpriteAtlas("SpriteAtlas/Harbor/harbor")
  SetText(board, "Tavern", "tavern: " .. release.tavern)
  SetText(board, "Icons", "icons: " .. table.concat(atlas:GetSprites(), ", "))
end

local function FetchFerry(rm)
  waiting = waiting + 1
  local hereBefore = rm:ExistsAB("ui_ferry")
  Debug.Log("ferry timetable bundle " .. (hereBefore and "already here" or "not here yet: fetching it"))
  rm:LoadAsync(release.ferry, function(path)
    local canvas = GameObject.Find("Canvas")
    local timetable = GameObject.Instantiate(rm:Load(path, GameObject), canvas)
    local how = hereBefore and "from the data directory" or "downloaded on first use"
    Label("Ferry", "ferry timetable bundle arrived (" .. how .. ")")
    waiting = waiting - 1
  end)
end

function world.Start(newsText)
  Label("Title", "conch demo: the script world is alive")
  Label("Release", "scripts " .. release.version .. ": the tavern is " .. release.tavern)
  if newsText then Label("News", newsText) end
  local rm = ResourceManager.instance
  if rm then
    OpenHarbor(rm)
    PutUpNoticeBoard(rm)
    if release.ferry then FetchFerry(rm) end
  end
  local counter = Label("Counter", "tick 0")
  local ticks = 0
  local function tick()
    ticks = ticks + 1
    counter.text = "tick " .. ticks
    if ticks >= 4 and waiting == 0 then
      world.Stop("done")
    elseif ticks >= 60 then
      Debug.LogError("demo: bundle work did not finish in 30 seconds")
      Application.Quit(1)
    else
      ticker = Timer.After(0.5, tick)
    end
  end
  ticker = Timer.After(0.5, tick)
end

function world.Stop(why)
  Debug.Log("demo quits: " .. why)
  Application.Quit(0)
end

return world
