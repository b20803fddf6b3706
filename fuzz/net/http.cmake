# The HTTP downloaders' response heads, partial-response checks and body decoding.
conch_fuzz(fuzz_response_head
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_response_head.cpp
  LIBS conch_net)
conch_fuzz(fuzz_body_decoder
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_body_decoder.cpp
  LIBS conch_net)
