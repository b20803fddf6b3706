// YmStartSendData: what scripts are given when the voice SDK starts sending a
// recorded message.
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <string>

namespace sdk {

struct YmStartSendData {
  std::uint64_t requestID = 0;  // the SDK's request id of the message being sent
  int errorcode = 0;            // the SDK's error code
  std::string strText;          // the recognised speech text of the recording
  std::string strAudioPath;     // the local path of the recorded audio file
  int duration = 0;             // the duration of the recording, as the SDK gives it
};

}  // namespace sdk
