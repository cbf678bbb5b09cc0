# The reader of standard numbers in file names and queries, on its own so
# that the fuzzers build it without the server. The table of codes is data,
# built into the program as its text.
file(READ ${CMAKE_CURRENT_LIST_DIR}/standard_codes.tsv STANDARD_CODES_TABLE)
configure_file(${CMAKE_CURRENT_LIST_DIR}/standard_codes_table.cpp.in
  ${CMAKE_CURRENT_BINARY_DIR}/standard_codes_table.cpp @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_LIST_DIR}/standard_codes.tsv)
add_library(standard_names STATIC ${CMAKE_CURRENT_LIST_DIR}/standard_number.cpp
  ${CMAKE_CURRENT_LIST_DIR}/standard_codes.cpp ${CMAKE_CURRENT_BINARY_DIR}/standard_codes_table.cpp)
target_include_directories(standard_names PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(standard_names PUBLIC PkgConfig::ICU)
