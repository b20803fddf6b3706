# HTTP downloading throughput against nginx on loopback, next to the curl tool.
add_executable(net_http_bench ${CMAKE_CURRENT_LIST_DIR}/http_download_bench.cpp)
target_link_libraries(net_http_bench PRIVATE conch_net conch_test_support benchmark::benchmark)
