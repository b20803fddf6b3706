# HTTP test servers: one on cpp-httplib, an HTTPS one with a self-signed certificate,
# a raw-socket server for malformed responses, a raw-socket client for requests sent
# exactly as written, an nginx fixture, a runner of `conch serve`, and a quiet runner
# of command-line tools.
target_sources(conch_test_support PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/http_test_server.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tls_test_server.cpp
  ${CMAKE_CURRENT_LIST_DIR}/raw_http_server.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nginx_server.cpp
  ${CMAKE_CURRENT_LIST_DIR}/raw_http_client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serve_process.cpp
  ${CMAKE_CURRENT_LIST_DIR}/run_quietly.cpp)
target_link_libraries(conch_test_support PUBLIC PkgConfig::HTTPLIB OpenSSL::SSL OpenSSL::Crypto ZLIB::ZLIB)
