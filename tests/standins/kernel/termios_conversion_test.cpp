// The DCB to termios conversion of the stand-in, for every data size, parity and stop bits
// (a pseudo-terminal does not keep all of them, so they are checked here on the settings).
#include <gtest/gtest.h>

#include "com_termios.h"

namespace {

using kernelstandin::DcbFromTermios;
using kernelstandin::MakeRaw;
using kernelstandin::TermiosFromDcb;

// Sets only the line format, the binary and parity flags and the usual XON/XOFF characters. DCB{}
// leaves every other field, flow control included, at zero.
DCB Line(DWORD baud, BYTE bits, BYTE parity, BYTE stopBits) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    dcb.BaudRate = baud;
    dcb.ByteSize = bits;
    dcb.Parity = parity;
    dcb.StopBits = stopBits;
    dcb.fBinary = 1;
    dcb.fParity = 1;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    return dcb;
}

// Sweeps 4 data sizes, parity codes NOPARITY..SPACEPARITY and stop codes ONESTOPBIT..TWOSTOPBITS.
// A combination is valid unless it pairs 1.5 stop bits with 6 to 8 data bits, or 2 stop bits with
// 5 data bits. For example, 5 bits with ONE5STOPBITS is valid, and 8 bits with ONE5STOPBITS must
// be refused.
TEST(TermiosConversion, EveryLineFormatRoundTrips) {
    // Indexed by bits - 5, so 7 data bits expects sizes[2], which is CS7.
    const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    for (BYTE bits = 5; bits <= 8; ++bits) {
        for (BYTE parity = NOPARITY; parity <= SPACEPARITY; ++parity) {
            for (BYTE stop = ONESTOPBIT; stop <= TWOSTOPBITS; ++stop) {
                const bool valid =
                    !(stop == ONE5STOPBITS && bits != 5) && !(stop == TWOSTOPBITS && bits == 5);
                termios settings{};
                MakeRaw(settings);
                const DCB dcb = Line(9600, bits, parity, stop);
                SCOPED_TRACE(::testing::Message() << int{bits} << " bits, parity " << int{parity}
                                                  << ", stop code " << int{stop});
                // ASSERT stops the whole sweep at the first wrong verdict. Refused combinations
                // are not checked further, because the settings they leave carry no promise.
                ASSERT_EQ(TermiosFromDcb(dcb, settings), valid);
                if (!valid) continue;
                EXPECT_EQ(settings.c_cflag & CSIZE, sizes[bits - 5]);
                EXPECT_EQ((settings.c_cflag & PARENB) != 0, parity != NOPARITY);
                if (parity != NOPARITY) {
                    // PARODD is expected for odd and mark parity, and CMSPAR for mark and space.
                    // On Linux, CMSPAR with PARODD gives mark parity and CMSPAR alone gives space,
                    // so the three flags together tell all four parities apart.
                    EXPECT_EQ((settings.c_cflag & PARODD) != 0,
                              parity == ODDPARITY || parity == MARKPARITY);
                    EXPECT_EQ((settings.c_cflag & CMSPAR) != 0, parity >= MARKPARITY);
                    EXPECT_NE(settings.c_iflag & INPCK, 0u);
                }
                // termios has no 1.5 stop bits, so ONE5STOPBITS also sets CSTOPB. The round trip
                // below still expects ONE5STOPBITS back. This works because CSTOPB with CS5 can
                // only have come from 1.5 stop bits, since 2 stop bits with 5 data bits is
                // refused.
                EXPECT_EQ((settings.c_cflag & CSTOPB) != 0, stop != ONESTOPBIT);
                EXPECT_NE(settings.c_cflag & CLOCAL, 0u);
                EXPECT_NE(settings.c_cflag & CREAD, 0u);
                EXPECT_EQ(cfgetospeed(&settings), B9600);
                EXPECT_EQ(cfgetispeed(&settings), B9600);

                DCB back{};
                // The original DCB goes in alongside the settings. Only the format and rate fields
                // of the result are checked here.
                DcbFromTermios(settings, dcb, back);
                EXPECT_EQ(back.ByteSize, bits);
                EXPECT_EQ(back.Parity, parity);
                EXPECT_EQ(back.StopBits, stop);
                EXPECT_EQ(back.BaudRate, 9600u);
            }
        }
    }
}

// Each listed rate must map to its own speed constant. Rates with no termios constant must be
// refused rather than rounded; 14400, for example, falls between B9600 and B19200.
TEST(TermiosConversion, BaudRates) {
    const std::pair<DWORD, speed_t> known[] = {
        {110, B110},   {300, B300},     {1200, B1200},   {2400, B2400},   {4800, B4800},
        {9600, B9600}, {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}};
    for (const auto& [rate, speed] : known) {
        termios settings{};
        ASSERT_TRUE(TermiosFromDcb(Line(rate, 8, NOPARITY, ONESTOPBIT), settings)) << rate;
        EXPECT_EQ(cfgetospeed(&settings), speed) << rate;
    }
    for (DWORD rate : {0u, 1u, 14400u, 65535u, 0xFFFFFFFFu}) {
        termios settings{};
        EXPECT_FALSE(TermiosFromDcb(Line(rate, 8, NOPARITY, ONESTOPBIT), settings)) << rate;
    }
}

// RTS handshake maps to CRTSCTS, fOutX to IXON, fInX to IXOFF, and the XON/XOFF characters to
// VSTART/VSTOP.
TEST(TermiosConversion, FlowControl) {
    termios settings{};
    DCB dcb = Line(9600, 8, NOPARITY, ONESTOPBIT);
    dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
    dcb.fOutX = 1;
    dcb.fInX = 1;
    dcb.XonChar = 0x21;
    dcb.XoffChar = 0x22;
    ASSERT_TRUE(TermiosFromDcb(dcb, settings));
    EXPECT_NE(settings.c_cflag & CRTSCTS, 0u);
    EXPECT_NE(settings.c_iflag & IXON, 0u);
    EXPECT_NE(settings.c_iflag & IXOFF, 0u);
    EXPECT_EQ(settings.c_cc[VSTART], 0x21);
    EXPECT_EQ(settings.c_cc[VSTOP], 0x22);

    // The same settings object is converted a second time, so the checks below prove the flags are
    // cleared, not merely never set.
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fOutX = 0;
    dcb.fInX = 0;
    ASSERT_TRUE(TermiosFromDcb(dcb, settings));
    EXPECT_EQ(settings.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(settings.c_iflag & (IXON | IXOFF), 0u);
    DCB back{};
    // With CRTSCTS gone, the reverse conversion reports RTS as enabled and CTS output flow off.
    DcbFromTermios(settings, dcb, back);
    EXPECT_EQ(back.fRtsControl, RTS_CONTROL_ENABLE);
    EXPECT_EQ(back.fOutxCtsFlow, 0u);
}

}  // namespace
