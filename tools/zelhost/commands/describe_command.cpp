// zelhost describe: what OP_DESCRIBE tells the host, the texts converted to UTF-8.
#include "commands/session.h"
#include "output/cp437.h"
#include "output/json_writer.h"

namespace zelhost {

// Asks the host for the module's description once and converts the device name and banner from
// code page 437 to UTF-8, so both output forms print the same converted text; the exit code is
// kExitOk in either case.
int RunDescribe(Session& session) {
    const ModuleDescription description = session.host.Describe();
    const std::string deviceName = Cp437ToUtf8(description.deviceName);
    const std::string banner = Cp437ToUtf8(description.banner);
    // JSON mode prints the four fields as one object on a single line.
    if (Json(session)) {
        JsonWriter json;
        json.BeginObject()
            .Key("driverCode")
            .Number(description.driverCode)
            .Key("deviceName")
            .String(deviceName)
            .Key("contextSize")
            .Number(description.contextSize)
            .Key("banner")
            .String(banner)
            .EndObject();
        std::fprintf(session.out, "%s\n", json.Text().c_str());
    } else {
        std::fprintf(session.out, "driver code:  %d\ndevice name:  %s\ncontext size: %d bytes\n",
                     description.driverCode, deviceName.c_str(), description.contextSize);
        // The banner follows "banner:" with no space between them.
        std::fprintf(session.out, "banner:%s", banner.c_str());
        // A newline is added only when the banner lacks one: "V1\n" gets none, "V1" gets one, and
        // an empty banner still ends its line.
        if (banner.empty() || banner.back() != '\n') std::fputc('\n', session.out);
    }
    return kExitOk;
}

}  // namespace zelhost
