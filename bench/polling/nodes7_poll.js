// The nodes7 baseline of the polling benchmark: each PLC's items read every cycle with nodes7's
// readAllItems (nodes7 merges neighbouring addresses into few requests by itself), the PLCs one
// after the other. Prints "cycle N" as each cycle ends; the benchmark times the lines.
// Usage: node nodes7_poll.js CYCLES '[{"port":P,"slot":S,"addresses":["DB10,WORD0",...]},...]'
'use strict';

const NodeS7 = require('nodes7');

function fail(message) {
  process.stderr.write(`nodes7_poll: ${message}\n`);
  process.exit(1);
}

const cycles = Number(process.argv[2]);
if (!Number.isInteger(cycles) || cycles < 1) fail('CYCLES must be a whole number from 1');
let plcs;
try {
  plcs = JSON.parse(process.argv[3]);
} catch (error) {
  fail(`the PLC list is no JSON: ${error.message}`);
}
if (!Array.isArray(plcs) || plcs.length === 0) fail('the PLC list is empty');

// Each connect and each cycle is bounded: a soft PLC that stops answering ends the run.
const kConnectTimeoutMs = 5000;
const kCycleTimeoutMs = 30000;

function connect(plc) {
  return new Promise((resolve) => {
    const conn = new NodeS7({ silent: true });
    conn.initiateConnection(
      { host: '127.0.0.1', port: plc.port, rack: 0, slot: plc.slot, timeout: kConnectTimeoutMs },
      (error) => {
        if (error !== undefined) fail(`connect to port ${plc.port}: ${error}`);
        conn.addItems(plc.addresses);
        resolve(conn);
      });
  });
}

function readAll(conn) {
  return new Promise((resolve) => {
    conn.readAllItems((bad, values) => {
      if (bad) fail(`read: bad quality ${JSON.stringify(values).slice(0, 200)}`);
      resolve();
    });
  });
}

async function main() {
  const conns = [];
  for (const plc of plcs) conns.push(await connect(plc));
  for (let cycle = 1; cycle <= cycles; ++cycle) {
    const deadline = setTimeout(() => fail(`cycle ${cycle} took over ${kCycleTimeoutMs} ms`),
      kCycleTimeoutMs);
    for (const conn of conns) await readAll(conn);
    clearTimeout(deadline);
    process.stdout.write(`cycle ${cycle}\n`);
  }
  for (const conn of conns) await new Promise((resolve) => conn.dropConnection(resolve));
  process.exit(0);
}

main();
