// The COM port on the kernel stand-in: open/close cycles through ZelMain, and a write and read
// round trip over a pseudo-terminal whose far end answers at once. Also the configuration file
// read of a start-up.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "hux_standin.h"
#include "lifecycle/config_file.h"
#include "serial/port_handle.h"
#include "serial/port_primitives.h"
#include "zelmpi/zelmpi.h"

namespace {

using namespace zelmpi;

void PortOpenCloseNul(benchmark::State& state) {
    DriverContext context{};
    std::strcpy(context.portName, "NUL");
    DriverRequest open{&context, OP_PORT_OPEN, 1, 0, nullptr};
    DriverRequest close{&context, OP_PORT_CLOSE, 1, 0, nullptr};
    for (auto _ : state) {
        if (ZelMain(&open) != DRV_OK || ZelMain(&close) != DRV_OK) state.SkipWithError("failed");
    }
}
BENCHMARK(PortOpenCloseNul);

// COM9 of the kernel stand-in on a pseudo-terminal, configured through ZelMain; closed at the end.
class PtyComPort {
  public:
    // Opens the master side and unlocks its slave so the slave can be opened, then stores the
    // slave's path in ZELKERNEL_COM9. Only the parity code comes from the caller; the other line
    // settings and the read timeout are fixed.
    explicit PtyComPort(uint16_t parityCode) : master_(posix_openpt(O_RDWR | O_NOCTTY)) {
        grantpt(master_);
        unlockpt(master_);
        setenv("ZELKERNEL_COM9", ptsname(master_), 1);
        std::strcpy(block_.portName, "COM9");
        // Each iteration opens and then closes port "NUL" through ZelMain with one shared context.
        // Because of the short-circuit, a failed open sends no close; either failure marks the run
        // skipped but the loop keeps going.
        block_.readTimeout = 100;
        block_.lineSettings = LineSettings{9600, 8, 0, parityCode};
    }
    // The close request goes through ZelMain before the master is closed. Its result is ignored,
    // so a port that was never configured still gets a close request.
    ~PtyComPort() {
        DriverRequest close{&context, OP_PORT_CLOSE, 1, 0, nullptr};
        ZelMain(&close);
        ::close(master_);
    }
    // A copy would close the same port and the same master a second time.
    PtyComPort(const PtyComPort&) = delete;
    PtyComPort& operator=(const PtyComPort&) = delete;

    // Sends the same settings block on every call, so the benchmark can configure again and again
    // on one open pseudo-terminal.
    bool Configure() {
        DriverRequest configure{&context, OP_PORT_CONFIG, 1, 0, &block_};
        return ZelMain(&configure) == DRV_OK;
    }
    int Master() const { return master_; }

    // Public so that the round trip can pass it straight to SendBytes and ReceiveBytes.
    DriverContext context{};

  private:
    int master_;
    PortSettings block_{};
};

void PortConfigPty(benchmark::State& state) {
    PtyComPort port(2);
    for (auto _ : state) {
        if (!port.Configure()) state.SkipWithError("failed");
    }
}
BENCHMARK(PortConfigPty);

// Each iteration sends size bytes, gathers them off the master, writes back exactly what arrived,
// and receives size bytes. The bytes counted are both directions: with Arg(16) and 1000
// iterations, that is 1000 * 16 * 2 = 32000.
void PortRoundTripPty(benchmark::State& state) {
    const auto size = static_cast<DWORD>(state.range(0));
    PtyComPort port(0);
    if (!port.Configure()) state.SkipWithError("open failed");
    DriverContext& context = port.context;
    const int master = port.Master();
    std::string out(size, 'q');
    std::string echo(size, '\0');
    std::string in(size, '\0');
    for (auto _ : state) {
        if (SendBytes(context, out.data(), size) != 1) state.SkipWithError("send failed");
        size_t got = 0;
        // read may return fewer bytes than asked, so this loops until all have arrived; an error
        // or end of file stops it with got short.
        while (got < size) {
            const ssize_t n = read(master, echo.data() + got, size - got);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        // A short echo ends the timing loop rather than leaving the receive to wait on bytes that
        // never come.
        if (write(master, echo.data(), got) != static_cast<ssize_t>(got)) break;
        if (ReceiveBytes(context, in.data(), size) != 1) state.SkipWithError("receive failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size * 2);
}
BENCHMARK(PortRoundTripPty)->Arg(16)->Arg(256);

// Logging goes to /dev/null, and the working directory moves to a fresh temporary one, so the file
// is created and read by its bare name.
void ReadConfigFileOfTwentyLines(benchmark::State& state) {
    HuxStandinSetLogFile("/dev/null");
    char directory[] = "/tmp/zelmpi_bench_XXXXXX";
    if (mkdtemp(directory) == nullptr || chdir(directory) != 0) {
        state.SkipWithError("no directory");
        return;
    }
    FILE* file = std::fopen("ravUDE01.int", "w");
    std::fputs("// slots\nLONG_DB = YES\nFLOAT_ODD_ADDRESS = NO\n", file);
    // Seventeen slot lines whose values cycle 2, 3, 4, 1 (plc 6 gives 6 % 4 + 1 = 3). Together
    // with the three lines above, the file has twenty lines.
    for (int plc = 1; plc <= 17; ++plc) std::fprintf(file, "%d = %d\n", plc, plc % 4 + 1);
    std::fclose(file);
    DriverContext context{};
    for (auto _ : state) {
        // ClobberMemory keeps the read from being treated as dead work between iterations.
        ReadConfigFile(context, 1);
        benchmark::ClobberMemory();
    }
    std::remove("ravUDE01.int");
    rmdir(directory);
}
BENCHMARK(ReadConfigFileOfTwentyLines);

}  // namespace
