-- What this build of the demo scripts is: the package ships 1.0.0; the update
-- brings its own scripts bundle with a newer copy of this module.
return {
  version = "1.0.0",
  tavern = "closed",
  ferry = nil,  -- no ferry yet: nothing to fetch
}
