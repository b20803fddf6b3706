-- The demo game's entry point: the shell requires "Main" and calls Main().
local world = require("demo.world")
local greeter = require("demo.greeter")
local news = require("demo.news")

function Main()
  Debug.Log(greeter.Greeting(AppConst.ExternalStorage))
  local text, where = news.Read()
  Debug.Log("news from the " .. where .. ": " .. text)
  world.Start(text)
end

-- One JSON text from the shell, e.g. {"callback":"onApplicationQuit"} for the back key.
function onExternalInterface(jsonStr)
  Debug.Log("onExternalInterface " .. jsonStr)
  if jsonStr:find('"onApplicationQuit"', 1, true) then
    world.Stop("back key")
  end
end
