# HTTP downloading throughput against nginx on loopback, next to the curl tool.
add_executable(net_http_bench ${CMAKE_CURRENT_LIST_DIR}/http_download_bench.cpp)
target_link_libraries(net_http_bench PRIVATE conch_net conch_test_support benchmark::benchmark)

# The installer's download phase behind a delaying proxy, over HTTPS with HTTP/2 and
# over plain HTTP/1.1, next to the curl tool.
add_executable(net_network_bench ${CMAKE_CURRENT_LIST_DIR}/network_bench.cpp)
target_compile_definitions(net_network_bench PRIVATE CONCH_BENCH_DIR="${CMAKE_CURRENT_LIST_DIR}")
target_link_libraries(net_network_bench PRIVATE conch_installer conch_net conch_test_support benchmark::benchmark)
