// zelhost.exe reads and writes PLCs; the soft PLC's S7 server is built on POSIX sockets and
// serves from Linux, where the Windows tests start it too.
#include "commands/serve_command.h"
#include "commands/session.h"

namespace zelhost {

int RunServe(const Options&) {
    ReportError(
        "serve: the soft PLC is not part of the Windows build; run zelhost serve on "
        "Linux and point the station map at it");
    return kExitUsage;
}

}  // namespace zelhost
