# Socket client loopback echo and receive throughput, with a plain blocking
# socket as the ceiling and heap allocations per frame.
add_executable(net_socket_bench ${CMAKE_CURRENT_LIST_DIR}/socket_echo_bench.cpp)
target_link_libraries(net_socket_bench PRIVATE conch_net benchmark::benchmark)

# Frame gaps while a loopback server floods the socket client faster than its
# scripts consume, next to the same frame loop with no traffic.
add_executable(net_socket_pump_bench ${CMAKE_CURRENT_LIST_DIR}/socket_pump_bench.cpp)
target_link_libraries(net_socket_pump_bench PRIVATE conch_net benchmark::benchmark)
