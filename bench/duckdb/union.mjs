// Merges CSV files into one by column name with DuckDB and writes the result
// back to CSV: the reference for quillmar's merge in bench/run-duckdb.sh.
// Usage: node union.mjs OUT.csv DELIMITER LIST_FILE
// LIST_FILE holds one source path a line (2,000 paths do not fit a command
// line comfortably and must not be quoted through a shell).
import { readFileSync } from 'node:fs';
import { DuckDBInstance } from '@duckdb/node-api';

const [out, delim, listFile] = process.argv.slice(2);
if (!out || !delim || !listFile) {
  console.error('usage: node union.mjs OUT.csv DELIMITER LIST_FILE');
  process.exit(2);
}
const files = readFileSync(listFile, 'utf8').split('\n').filter((l) => l.length > 0);
const literal = (s) => `'${s.replaceAll("'", "''")}'`;
const sql =
  `COPY (SELECT * FROM read_csv([${files.map(literal).join(', ')}], ` +
  `union_by_name = true, delim = ${literal(delim)}, quote = '"', escape = '"', header = true, ` +
  `all_varchar = true)) TO ${literal(out)} (FORMAT csv, HEADER true)`;
const instance = await DuckDBInstance.create(':memory:');
const connection = await instance.connect();
await connection.run(sql);
