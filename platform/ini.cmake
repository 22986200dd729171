# The INI file and where it lives.
target_sources(wb_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/IniFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IniLocation.cpp)
