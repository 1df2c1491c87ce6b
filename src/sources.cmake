# The driver module's sources, for src/ and for the fuzz harnesses that build them once more.
set(_zelmpi_src ${CMAKE_CURRENT_LIST_DIR})
# The request paths' block conversions and the parser's fixed-length loops vectorise and unroll
# at -O3 (not in Debug builds).
set(ZELMPI_HOT_SOURCES
  addressing/address_template.cpp addressing/check_block_size.cpp
  addressing/normalise_address.cpp addressing/parse_address.cpp addressing/string_tag_length.cpp
  plc/link_lock.cpp plc/link_transfers.cpp plc/offline_backoff.cpp plc/read_operations.cpp
  plc/reset_stations.cpp plc/shared_link.cpp plc/station_manager.cpp plc/transfer_check.cpp
  plc/typed_reads.cpp plc/typed_writes.cpp plc/write_operations.cpp)
set(ZELMPI_SOURCES
  entry/banner.cpp entry/describe.cpp entry/operation_table.cpp entry/zel_main.cpp
  lifecycle/build_stamp.cpp lifecycle/burst_thread.cpp lifecycle/config_file.cpp
  lifecycle/init_instance.cpp lifecycle/offline_retry_line.cpp lifecycle/slot_scan.cpp
  serial/port_io.cpp serial/port_open.cpp serial/port_operations.cpp
  serial/port_send_receive.cpp)
list(TRANSFORM ZELMPI_HOT_SOURCES PREPEND ${_zelmpi_src}/)
list(TRANSFORM ZELMPI_SOURCES PREPEND ${_zelmpi_src}/)
list(APPEND ZELMPI_SOURCES ${ZELMPI_HOT_SOURCES})
unset(_zelmpi_src)
