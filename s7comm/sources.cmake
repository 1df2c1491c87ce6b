# The S7comm codec's sources, for s7comm/ and for the fuzz harnesses that build them once more.
set(S7COMM_SOURCES
  cotp.cpp item_codec.cpp items.cpp job.cpp planning.cpp read_var.cpp reassembler.cpp result.cpp
  s7_header.cpp setup_communication.cpp tpkt.cpp tsap.cpp write_var.cpp)
list(TRANSFORM S7COMM_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/src/)
