#!/usr/bin/env node
// Writes the Encoding Standard's index tables in the compact form that the build reads
// (third_party/encoding-standard/README.md): node tools/compact-encoding-indexes.js STANDARD_DIR OUT_DIR
// STANDARD_DIR holds the standard's index-*.txt files as it publishes them.
'use strict';
const fs = require('fs');
const path = require('path');

const [standardDir, outDir] = process.argv.slice(2);
if (!standardDir || !outDir) {
  console.error('usage: compact-encoding-indexes.js STANDARD_DIR OUT_DIR');
  process.exit(2);
}

// Pointers per line: one lead byte's row for the double-byte tables.
const rowWidth = { big5: 157, 'euc-kr': 190, gb18030: 190, jis0208: 94, jis0212: 94 };
const kNull = String.fromCodePoint(0xffff);

function readIndex(file) {
  const header = [];
  const entries = new Map();
  for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
    if (line.startsWith('#')) {
      if (/^# (Identifier|Date):/.test(line)) header.push(line);
      continue;
    }
    const fields = line.trim().split('\t');
    if (fields.length < 2) continue;
    const pointer = Number(fields[0]);
    const codePoint = Number(fields[1]);
    if (!Number.isInteger(pointer) || !Number.isInteger(codePoint) || codePoint === 0 || codePoint === 0xffff ||
        entries.has(pointer))
      throw new Error(`${file}: bad line ${line}`);
    entries.set(pointer, codePoint);
  }
  return { header, entries };
}

for (const file of fs.readdirSync(standardDir).filter((f) => /^index-.*\.txt$/.test(f)).sort()) {
  const name = file.slice('index-'.length, -'.txt'.length);
  const { header, entries } = readIndex(path.join(standardDir, file));
  const out = [`# index ${name} of the Encoding Standard, compacted (README.md)`, ...header];
  if (name === 'gb18030-ranges') {
    for (const [pointer, codePoint] of entries) out.push(`${pointer}\t${codePoint.toString(16).toUpperCase()}`);
  } else {
    const width = rowWidth[name] ?? 32;
    const last = Math.max(...entries.keys());
    for (let start = 0; start <= last; start += width) {
      let first = start;
      let end = Math.min(start + width, last + 1);
      while (first < end && !entries.has(first)) ++first;
      while (end > first && !entries.has(end - 1)) --end;
      if (first === end) continue;
      let text = '';
      for (let p = first; p < end; ++p) text += entries.has(p) ? String.fromCodePoint(entries.get(p)) : kNull;
      out.push(`${first}\t${text}`);
    }
  }
  fs.writeFileSync(path.join(outDir, `${name}.txt`), out.join('\n') + '\n');
}
