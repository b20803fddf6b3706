# File digests next to md5sum/sha1sum, LZMA next to xz, unzipFile next to unzip.
add_executable(util_digest_bench ${CMAKE_CURRENT_LIST_DIR}/digest_bench.cpp)
target_link_libraries(util_digest_bench PRIVATE conch_util conch_test_support benchmark::benchmark)
add_executable(util_lzma_bench ${CMAKE_CURRENT_LIST_DIR}/lzma_bench.cpp)
target_link_libraries(util_lzma_bench PRIVATE conch_util conch_test_support benchmark::benchmark)
add_executable(util_unzip_bench ${CMAKE_CURRENT_LIST_DIR}/unzip_bench.cpp)
target_link_libraries(util_unzip_bench PRIVATE conch_util conch_test_support benchmark::benchmark)
