// nodes7, an S7 client written apart from snap7, against one PLC of the soft PLC: reads a data
// block word and real, an input byte and a marker bit, writes an INT and prints one JSON line
// {"read":{...},"written":true}. Usage: node read_write.js <port>
'use strict';

const NodeS7 = require('nodes7');

const port = Number(process.argv[2]);
const tags = {
  word: 'DB10,WORD2',
  real: 'DB10,REAL14',
  input: 'IB0',
  marker: 'M10.3',
  written: 'DB10,INT30',
};

function fail(message) {
  console.error(`nodes7: ${message}`);
  process.exit(1);
}

// A soft PLC that never answers must not hang the test.
const deadline = setTimeout(() => fail('no answer within 30 s'), 30000);

const conn = new NodeS7({ silent: true });
conn.initiateConnection({ host: '127.0.0.1', port, rack: 0, slot: 2, timeout: 5000 }, (err) => {
  if (err !== undefined) fail(`connect: ${err}`);
  conn.setTranslationCB((tag) => tags[tag]);
  conn.addItems(['word', 'real', 'input', 'marker']);
  conn.readAllItems((bad, values) => {
    if (bad) fail(`read: bad quality ${JSON.stringify(values)}`);
    const queued = conn.writeItems('written', -321, (badWrite) => {
      if (badWrite) fail('write: bad quality');
      // In a fixed order: nodes7 returns the values in the order it grouped the requests.
      const read = {};
      for (const name of ['word', 'real', 'input', 'marker']) read[name] = values[name];
      console.log(JSON.stringify({ read, written: true }));
      clearTimeout(deadline);
      conn.dropConnection(() => process.exit(0));
    });
    if (queued !== 0) fail('write not queued');
  });
});
