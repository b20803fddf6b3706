conch_fuzz(fuzz_lzma SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_lzma.cpp LIBS conch_util)
conch_fuzz(fuzz_zip SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_zip.cpp LIBS conch_util)
conch_fuzz(fuzz_zip_name SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_zip_name.cpp LIBS conch_util)
