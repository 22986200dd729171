# The renderer's canvas: the interface and the recording canvas need no Qt; the real
# back end (QPainter on a QImage) lives in wb_platform_qt.
target_sources(wb_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/RecordingCanvas.cpp)

if(WB_WITH_QT)
  add_library(wb_platform_qt STATIC ${CMAKE_CURRENT_LIST_DIR}/QtCanvas.cpp)
  set_target_properties(wb_platform_qt PROPERTIES AUTOMOC ON)
  target_link_libraries(wb_platform_qt PUBLIC wb_platform Qt6::Core Qt6::Gui)
  # The label font is loaded from this file, so text extents are the same everywhere.
  target_compile_definitions(wb_platform_qt PRIVATE
    WB_LABEL_FONT_FILE="/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf")
endif()
