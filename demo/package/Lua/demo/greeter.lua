local greeter = {}

function greeter.Greeting(dataDir)
  return "demo world started; data directory " .. dataDir
end

return greeter
