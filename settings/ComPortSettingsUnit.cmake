# The communication settings dialog, the message boxes and the radio group: the widgets
# below the main window. Included by app/CMakeLists.txt, hence the paths from this file's folder.
if(WB_WITH_QT AND NOT TARGET wb_dialog)
  add_library(wb_dialog STATIC
    ${CMAKE_CURRENT_LIST_DIR}/ComPortSettingsUnit.h
    ${CMAKE_CURRENT_LIST_DIR}/ComPortSettingsUnit.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../platform/MessageBox.h
    ${CMAKE_CURRENT_LIST_DIR}/../platform/MessageBox.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../platform/RadioGroup.h
    ${CMAKE_CURRENT_LIST_DIR}/../platform/RadioGroup.cpp)
  set_target_properties(wb_dialog PROPERTIES AUTOMOC ON)
  target_link_libraries(wb_dialog PUBLIC Qt6::Widgets wb_settings wb_link wb_platform)
endif()
