# The game-server socket client: ring, frame cutter and SocketManager over
# real loopback sockets.
conch_test(net_socket_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/socket_queue_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/socket_frame_cutter_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/socket_manager_test.cpp
  LIBS conch_net conch_test_support
  THREADED)
