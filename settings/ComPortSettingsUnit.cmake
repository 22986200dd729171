# The communication settings dialog, the message boxes, the radio group and the up-down: the widgets
# below the main window. Included by app/CMakeLists.txt, hence the paths from this file's folder.
if(WB_WITH_QT AND NOT TARGET wb_dialog)
  add_library(wb_dialog STATIC
    ${CMAKE_CURRENT_LIST_DIR}/ComPortSettingsUnit.h
    ${CMAKE_CURRENT_LIST_DIR}/ComPortSettingsUnit.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../platform/MessageBox.h
    ${CMAKE_CURRENT_LIST_DIR}/../platform/MessageBox.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../platform/RadioGroup.h
    ${CMAKE_CURRENT_LIST_DIR}/../platform/RadioGroup.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../platform/UpDown.h
    ${CMAKE_CURRENT_LIST_DIR}/../platform/UpDown.cpp)
  set_target_properties(wb_dialog PROPERTIES AUTOMOC ON)
  target_link_libraries(wb_dialog PUBLIC Qt6::Widgets wb_settings wb_link wb_platform)
endif()
