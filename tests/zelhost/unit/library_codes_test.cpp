// The names zelhost gives the PLC library's codes that the module prints in its log lines.
#include <gtest/gtest.h>

#include <string>

#include "host/library_codes.h"

namespace {

// Each case hands one module log line to LibraryCodeNote and expects the note naming the code,
// read as hex whether it follows "rc=", sits in "(rc=...)" or in the parentheses after a failed
// call such as load_tool, so "102" becomes 0x102.
TEST(LibraryCodeNote, NamesAKnownCodeWhereverTheModulePrintsOne) {
    const struct {
        std::string line;
        std::string note;
    } cases[] = {
        {"RavUDE : db_read failed (Plc#2,db=99,Addr=20),rc=8500",
         "library code 0x8500 is W95_S7_NO_DATA_BLOCK: the PLC has no such data block"},
        {"RavUDE : Can not connect to PLC 2 (rc=4002)",
         "library code 0x4002 is W95_S7_STATION_NOT_ANSWERING: the PLC does not answer "
         "(absent, not answering, wrong slot)"},
        {"RavUDE: load_tool failed(102), Plc#3, 2 plc's in",
         "library code 0x102 is W95_S7_ALREADY_LOADED: the link is loaded already"},
        {"RavUDE : m_read failed (Plc#2,Addr=9000),rc=FF10",
         "library code 0xFF10 is W95_S7_LINK_NOT_LOADED: the link is not loaded"},
        {"RavUDE : d_field_read failed (Plc#2,db=1,Addr=0),rc=1234", ""},  // not the library's
        {"RavUDE : d_field_read failed (Plc#2,db=1,Addr=0),rc=", ""},
        {"RavUDE : Connect to PLC 2 Success !", ""},
    };
    for (const auto& c : cases) {
        // A code the table does not know, an empty "rc=" and a line without any code all expect an
        // empty note; the line is streamed so a failure shows which case broke.
        EXPECT_EQ(zelhost::LibraryCodeNote(c.line), c.note) << c.line;
    }
}

}  // namespace
