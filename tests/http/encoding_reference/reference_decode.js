// The reference side of the decoding comparison: the npm polyfill `text-encoding` (its decoders
// written after the Encoding Standard by others), given the standard's current index tables from
// third_party/encoding-standard in place of its own older ones.
//   node reference_decode.js STANDARD_DIR CASES RESULTS
// CASES: one case a line, a label, a tab and the bytes in hex. RESULTS: for each case, the name of
// the encoding that the label picks (encodings.json), a tab, and the text that the standard's
// "decode" makes of the bytes (a byte-order mark first), as UTF-8 in hex.
'use strict';
const fs = require('fs');
const path = require('path');

const [standardDir, casesFile, resultsFile] = process.argv.slice(2);

// The compact form (third_party/encoding-standard/README.md), read on its own here.
function readIndex(name) {
  const index = [];
  for (const line of fs.readFileSync(path.join(standardDir, 'indexes', `${name}.txt`), 'utf8').split('\n')) {
    if (line === '' || line.startsWith('#')) continue;
    const tab = line.indexOf('\t');
    const start = Number(line.slice(0, tab));
    if (name === 'gb18030-ranges') {
      index.push([start, parseInt(line.slice(tab + 1), 16)]);
      continue;
    }
    let pointer = start;
    for (const character of line.slice(tab + 1)) {
      const codePoint = character.codePointAt(0);
      if (codePoint !== 0xffff) index[pointer] = codePoint;
      ++pointer;
    }
  }
  // The polyfill tells a pointer without a code point by null.
  const size = name === 'gb18030-ranges' ? 0 : Math.max(index.length, singleByte(name) ? 128 : 0);
  for (let pointer = 0; pointer < size; ++pointer) index[pointer] ??= null;
  return index;
}

function singleByte(name) {
  return !['big5', 'euc-kr', 'gb18030', 'gb18030-ranges', 'jis0208', 'jis0212'].includes(name);
}

// The polyfill's own tables: ours must equal them but where the standard has changed since.
const ownIndexesPath = require.resolve('text-encoding/lib/encoding-indexes.js');
const own = require(ownIndexesPath)['encoding-indexes'];
// GB18030-2022 moved these 18 pointers out of the Private Use Area.
const gb18030Changes = new Set([7182, 7183, 7184, 7185, 7186, 7187, 7188, 7201, 7202, 7208, 23775, 23783, 23788,
                                23789, 23795, 23812, 23829, 23845]);
const current = {};
const problems = [];
for (const name of Object.keys(own)) {
  current[name] = readIndex(name);
  const size = Math.max(own[name].length, current[name].length);
  for (let pointer = 0; pointer < size; ++pointer) {
    const a = JSON.stringify(own[name][pointer] ?? null);
    const b = JSON.stringify(current[name][pointer] ?? null);
    const changed = name === 'gb18030' && gb18030Changes.has(pointer);
    if ((a !== b) !== changed) problems.push(`${name} pointer ${pointer}: polyfill ${a}, ours ${b}`);
  }
}
if (problems.length > 0) {
  console.error(`the index tables differ from the polyfill's beyond the standard's changes:\n${problems.join('\n')}`);
  process.exit(1);
}
current['iso-8859-8-i'] = current['iso-8859-8'];  // the standard gives ISO-8859-8-I the ISO-8859-8 index
require.cache[ownIndexesPath].exports = { 'encoding-indexes': current };

// The polyfill's decoders follow the standard of 2017. Where the standard's steps have changed
// since, or the polyfill slipped, its source is brought to the current steps (encoding.bs), each
// edit in place of exactly one passage of it.
const edits = [
  [
    'gb18030, end of input: "return error" (the polyfill went on with the end as a byte)',
    `        gb18030_third = 0x00;
        decoderError(fatal);
      }`,
    `        gb18030_third = 0x00;
        return decoderError(fatal);
      }`,
  ],
  [
    'gb18030, fourth byte not 0x30 to 0x39: restore « second, third, byte », reset, error',
    `      if (gb18030_third !== 0x00) {
`,
    `      if (gb18030_third !== 0x00) {
        if (!inRange(bite, 0x30, 0x39)) {
          stream.prepend([gb18030_second, gb18030_third, bite]);
          gb18030_first = 0x00;
          gb18030_second = 0x00;
          gb18030_third = 0x00;
          return decoderError(fatal);
        }
`,
  ],
  [
    'gb18030, a four-byte sequence without a code point: error, nothing restored',
    `          stream.prepend(buffer);
          return decoderError(fatal);`,
    `          return decoderError(fatal);`,
  ],
  [
    'EUC-JP, a pair without a code point: restore the second byte only when it is an ASCII byte',
    `        if (!inRange(bite, 0xA1, 0xFE))
          stream.prepend(bite);`,
    `        if (code_point === null && isASCIIByte(bite))
          stream.prepend(bite);`,
  ],
  [
    'EUC-KR, a pair without a code point: restore an ASCII second byte (the polyfill tested the pointer)',
    `        if (pointer === null && isASCIIByte(bite))
          stream.prepend(bite);

        // 4. If code point is null, return error.
        if (code_point === null)
          return decoderError(fatal);`,
    `        if (code_point === null && isASCIIByte(bite))
          stream.prepend(bite);

        // 4. If code point is null, return error.
        if (code_point === null)
          return decoderError(fatal);`,
  ],
  [
    'ISO-2022-JP, an escape sequence sets the decoder state and the decoder output state',
    'iso2022jp_decoder_state = iso2022jp_decoder_state = state;',
    'iso2022jp_decoder_state = iso2022jp_decoder_output_state = state;',
  ],
];
const polyfillPath = require.resolve('text-encoding/lib/encoding.js');
let polyfill = fs.readFileSync(polyfillPath, 'utf8');
for (const [step, from, to] of edits) {
  if (polyfill.split(from).length !== 2) {
    console.error(`the polyfill's source has changed: no single passage for "${step}"`);
    process.exit(1);
  }
  polyfill = polyfill.replace(from, () => to);
}
const Module = require('module');
const polyfillModule = new Module(polyfillPath, module);
polyfillModule.filename = polyfillPath;
polyfillModule.paths = Module._nodeModulePaths(path.dirname(polyfillPath));
polyfillModule._compile(polyfill, polyfillPath);
const { TextDecoder } = polyfillModule.exports;

const labels = new Map();
for (const group of JSON.parse(fs.readFileSync(path.join(standardDir, 'encodings.json'), 'utf8')))
  for (const encoding of group.encodings) for (const label of encoding.labels) labels.set(label, encoding.name);

// The standard's "decode": a byte-order mark wins over the label and is removed.
function decode(name, bytes) {
  if (bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf) {
    name = 'UTF-8';
    bytes = bytes.subarray(3);
  } else if (bytes[0] === 0xfe && bytes[1] === 0xff) {
    name = 'UTF-16BE';
    bytes = bytes.subarray(2);
  } else if (bytes[0] === 0xff && bytes[1] === 0xfe) {
    name = 'UTF-16LE';
    bytes = bytes.subarray(2);
  }
  // The polyfill's TextDecoder refuses the replacement encoding, whose decoder is one error for
  // any input at all.
  if (name === 'replacement') return bytes.length > 0 ? '\ufffd' : '';
  return new TextDecoder(name, { ignoreBOM: true }).decode(bytes);
}

const results = [];
for (const line of fs.readFileSync(casesFile, 'utf8').split('\n')) {
  if (line === '') continue;
  const [label, hex] = line.split('\t');
  const name = labels.get(label.trim().toLowerCase());
  if (!name) {
    results.push('\t');
    continue;
  }
  results.push(`${name}\t${Buffer.from(decode(name, Buffer.from(hex, 'hex')), 'utf8').toString('hex')}`);
}
fs.writeFileSync(resultsFile, results.join('\n') + '\n');
