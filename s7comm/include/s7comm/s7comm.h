// The S7comm codec: frames of ISO-on-TCP (TPKT, COTP) and S7 (setup communication, read var,
// write var) encoded and strictly decoded, for clients and servers. No I/O, no allocation, no
// exceptions. What is checked and the limits: docs/s7comm.md.
#pragma once

#include "s7comm/cotp.h"
#include "s7comm/items.h"
#include "s7comm/job.h"
#include "s7comm/planning.h"
#include "s7comm/read_var.h"
#include "s7comm/reassembler.h"
#include "s7comm/result.h"
#include "s7comm/s7_header.h"
#include "s7comm/setup_communication.h"
#include "s7comm/tpkt.h"
#include "s7comm/tsap.h"
#include "s7comm/write_var.h"
