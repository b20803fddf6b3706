// The events-file player: a developer's script of SDK events for the stand-ins,
// one JSON object a line (blank lines and lines starting with "#" are skipped):
//   {"t":1.0,"sdk":"channel","event":"loginSuccess","uid":"u1","token":"tk"}
//   {"on":"login","sdk":"channel","event":"loginFailed","msg":"busy"}
//   {"on":"login","t":0.5,"sdk":"channel","event":"loginSuccess","uid":"u1"}
// Each line is one event of standin_event.h plus its timing. The events play in
// file order, each after the one before it:
//   "t"  seconds since the player started (the first frame after installation);
//        0 when absent;
//   "on" an operation of the same SDK (standin_event.h lists the names): the event
//        waits for the first call of that operation made after the event before
//        it was posted, and follows it by "t" seconds.
// Every line is checked when the file is read; a bad file installs nothing.
//
// Thread safety: main thread only.
#pragma once

#include <string>

#include "engine/core/status.h"

namespace engine::standin {

// Reads the events file at `path` and registers a frame-start hook that posts its
// events to the stand-ins as they fall due. Returns a failure ("failed to read SDK
// events file '<path>': line N: <reason>"; never a member's value) and installs
// nothing when the file cannot be read or a line is bad.
engine::Status InstallSdkEventsFile(const std::string& path);

}  // namespace engine::standin
