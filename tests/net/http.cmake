# HTTP downloading: the threaded downloader with the streaming handler, and the
# resumable downloader.
conch_test(net_http_downloader_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/http_downloader_test.cpp ${CMAKE_CURRENT_LIST_DIR}/download_handler_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/whole_file_test.cpp ${CMAKE_CURRENT_LIST_DIR}/callback_threads_test.cpp
  LIBS conch_net conch_test_support
  THREADED)

conch_test(net_web_download_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/web_download_test.cpp
  LIBS conch_net conch_test_support
  THREADED)

conch_test(net_redirect_limit_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/redirect_limit_test.cpp
  LIBS conch_net conch_test_support
  THREADED)

conch_test(net_pooled_downloads_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/pooled_downloads_test.cpp ${CMAKE_CURRENT_LIST_DIR}/download_resume_test.cpp
  LIBS conch_net conch_test_support
  THREADED)
