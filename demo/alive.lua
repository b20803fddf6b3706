-- Shows the engine alive: frames pass, a timer fires, every-frame code runs, the log prints.
Debug.Log("conch demo: script world up, arg[0] = " .. tostring(arg[0]))
local frames = 0
local every = Timer.Every(function()
  frames = frames + 1
end)
Timer.After(0.5, function()
  Debug.Log("half a second later: frame " .. Time.frameCount .. ", " .. frames .. " frames counted")
end)
Timer.After(1.0, function()
  every:Stop()
  Debug.Log("one second: " .. frames .. " frames, time " .. Time.time)
  Application.Quit(0)
end)
