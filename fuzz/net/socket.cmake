# The socket worker's receive and frame-cutting path.
conch_fuzz(fuzz_socket_frames
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_socket_frames.cpp
  LIBS conch_net)
