// Prints what dbffile reads from one table, as JSON: its fields, its record count, the date of its
// last update and its records. Values that JSON cannot carry are spelled out: a number as
// {"number": text} (NaN included), a Date as its UTC day or "Invalid Date".
// Usage: node dbffile_dump.js NODE_FOLDER TABLE
'use strict';
const path = require('path');
const { DBFFile } = require(path.join(process.argv[2], 'node_modules', 'dbffile'));

function shown(value) {
  if (typeof value === 'number') return { number: Object.is(value, -0) ? '-0' : String(value) };
  if (value instanceof Date) return isNaN(value.getTime()) ? 'Invalid Date' : value.toISOString().slice(0, 10);
  return value;
}

function day(date) {
  const two = (n) => String(n).padStart(2, '0');
  return `${String(date.getFullYear()).padStart(4, '0')}-${two(date.getMonth() + 1)}-${two(date.getDate())}`;
}

(async () => {
  let table;
  try {
    table = await DBFFile.open(process.argv[3]);
  } catch (error) {
    console.log(JSON.stringify({ error: error.message }));
    return;
  }
  const records = await table.readRecords(Number.MAX_SAFE_INTEGER);
  console.log(JSON.stringify({
    fields: table.fields.map((f) => [f.name, f.type, f.size, f.decimalPlaces]),
    recordCount: table.recordCount,
    dateOfLastUpdate: day(table.dateOfLastUpdate),
    records: records.map((record) => table.fields.map((f) => shown(record[f.name]))),
  }));
})().catch((error) => {
  console.error(error.stack);
  process.exit(1);
});
