file(GLOB util_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
conch_test(util_test SOURCES ${util_test_sources} LIBS conch_util conch_test_support)
