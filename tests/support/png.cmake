# PNG and JPEG files made and read by tests: fixtures for images, and golden pictures.
add_library(conch_png_support STATIC ${CMAKE_CURRENT_LIST_DIR}/png_image.cpp)
target_include_directories(conch_png_support PUBLIC ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(conch_png_support PUBLIC PkgConfig::SDL PkgConfig::SDL_IMAGE ZLIB::ZLIB)
