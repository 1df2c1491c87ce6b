// nodes7, an S7 client written apart from snap7, reading or writing named values of one PLC.
// Usage: node values.js <port> read <address>...            prints "<address>=<value>" lines
//        node values.js <port> write <address>=<value>...    (true/false for bits)
// Addresses in nodes7's own form: DB10,WORD2  DB10,REAL14  DB10,BYTE20  M10.3  IB0
'use strict';

const NodeS7 = require('nodes7');

const [portText, mode, ...items] = process.argv.slice(2);

function fail(message) {
  console.error(`nodes7: ${message}`);
  process.exit(1);
}

if (!['read', 'write'].includes(mode) || items.length === 0) {
  fail('usage: node values.js <port> read ADDRESS... | write ADDRESS=VALUE...');
}

function parsed(text) {
  if (text === 'true' || text === 'false') return text === 'true';
  const number = Number(text);
  if (Number.isNaN(number)) fail(`not a value: ${text}`);
  return number;
}

// A PLC that never answers must not hang the test.
const deadline = setTimeout(() => fail('no answer within 30 s'), 30000);

function done() {
  clearTimeout(deadline);
  conn.dropConnection(() => process.exit(0));
}

const conn = new NodeS7({ silent: true });
conn.initiateConnection(
  { host: '127.0.0.1', port: Number(portText), rack: 0, slot: 2, timeout: 5000 },
  (err) => {
    if (err !== undefined) fail(`connect: ${err}`);
    if (mode === 'read') {
      conn.addItems(items);
      conn.readAllItems((bad, values) => {
        if (bad) fail(`read: bad quality ${JSON.stringify(values)}`);
        for (const item of items) console.log(`${item}=${values[item]}`);
        done();
      });
      return;
    }
    const names = items.map((item) => item.split('=')[0]);
    const values = items.map((item) => parsed(item.split('=')[1] ?? ''));
    const queued = conn.writeItems(names, values, (bad) => {
      if (bad) fail('write: bad quality');
      done();
    });
    if (queued !== 0) fail('write not queued');
  },
);
