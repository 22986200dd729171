# The serial port on termios2 and the COM port names.
target_sources(wb_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/SerialPort.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PortNames.cpp)
