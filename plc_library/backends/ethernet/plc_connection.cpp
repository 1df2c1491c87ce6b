#include "backends/ethernet/plc_connection.h"

#include <cstring>

namespace s7ethernet {

void PlcConnection::UpdateEndpoint(const Endpoint& endpoint) {
    endpoint_ = endpoint;
}

int PlcConnection::Open() {
    Close();
    SetConnectionType(static_cast<word>(endpoint_.type));
    auto port = static_cast<uint16_t>(endpoint_.port);
    SetParam(p_u16_RemotePort, &port);
    // snap7 waits for ever when a time-out is 0; the map never allows one.
    int connectMs = endpoint_.connectMs;
    SetParam(p_i32_PingTimeout, &connectMs);
    SetParam(p_i32_RecvTimeout, &connectMs);
    SetParam(p_i32_SendTimeout, &connectMs);
    const int result = ConnectTo(endpoint_.address, endpoint_.rack, slot_);
    if (result != 0) {
        const int code = LastError != 0 ? LastError : result;
        Close();
        LastError = code;
        return code;
    }
    int receiveMs = endpoint_.receiveMs;
    SetParam(p_i32_RecvTimeout, &receiveMs);
    SetParam(p_i32_SendTimeout, &receiveMs);
    open_ = true;
    return 0;
}

void PlcConnection::Close() {
    Disconnect();
    open_ = false;
}

int PlcConnection::ReadLimit() const {
    return PDULength - static_cast<int>(sizeof(TS7ResHeader23) + sizeof(TResFunReadParams)) - 4;
}

int PlcConnection::WriteLimit() const {
    return PDULength - static_cast<int>(sizeof(TS7ReqHeader) + 2 + sizeof(TReqFunWriteItem) + 4);
}

Outcome PlcConnection::Classify(int result, int& code) {
    code = LastError != 0 ? LastError : result;
    if (result == 0) return Outcome::Done;
    if (LastTcpError == WSAETIMEDOUT) return Outcome::TimedOut;
    if ((code & static_cast<int>(errIsoMask)) != 0 || LastTcpError != 0) return Outcome::LinkLost;
    switch (static_cast<longword>(code) & errCliMask) {
        case errCliAddressOutOfRange:
        case errCliItemNotAvailable:
        case errCliInvalidTransportSize:
        case errCliWriteDataSizeMismatch:
        case errCliSizeOverPDU:
        case errCliInvalidValue:
        case errCliFunNotAvailable:
        case errCliNeedPassword:
        case errCliInvalidPassword:
        case errCliFunctionRefused:
            return Outcome::Refused;
        default:
            return Outcome::Malformed;
    }
}

// The answer in the receive buffer carries exactly count bytes for the one item asked for.
bool PlcConnection::AnswerHolds(int count) {
    const int received = PDUSize(&PDU) - static_cast<int>(DataHeaderSize);
    const auto* answer = reinterpret_cast<const TS7ResHeader23*>(&PDU.Payload);
    const auto* params = reinterpret_cast<const TResFunReadParams*>(
        reinterpret_cast<const uint8_t*>(answer) + ResHeaderSize23);
    const auto* item = reinterpret_cast<const TResFunReadItem*>(
        reinterpret_cast<const uint8_t*>(params) + sizeof(TResFunReadParams));
    if (params->ItemCount != 1 || item->ReturnCode != 0xFF) return false;
    int size = SwapWord(item->DataLength);
    if (item->TransportSize != TS_ResOctet && item->TransportSize != TS_ResReal &&
        item->TransportSize != TS_ResBit) {
        size >>= 3;
    }
    return size == count &&
           ResHeaderSize23 + static_cast<int>(sizeof(TResFunReadParams)) + 4 + count <= received;
}

Outcome PlcConnection::Read(int area, int db, int start, int count, uint8_t* bytes, int& code) {
    const int result = ReadArea(area, db, start, count, S7WLByte, answer_);
    const Outcome outcome = Classify(result, code);
    if (outcome != Outcome::Done) return outcome;
    if (!AnswerHolds(count)) {
        code = kMalformedAnswer;
        return Outcome::Malformed;
    }
    std::memcpy(bytes, answer_, static_cast<size_t>(count));
    return Outcome::Done;
}

Outcome PlcConnection::Write(int area, int db, int start, int count, const uint8_t* bytes,
                             int& code) {
    // snap7 only reads from the buffer it is given.
    const int result = WriteArea(area, db, start, count, S7WLByte, const_cast<uint8_t*>(bytes));
    return Classify(result, code);
}

}  // namespace s7ethernet
