// SILK v3 codec helper, run by Node.js with an argument vector:
//
//   node silk_helper.mjs <package folder> decode <output rate>
//       standard input:  a SILK v3 stream in the long form (0x02 "#!SILK_V3", then packets
//                        of a 16-bit little-endian length and the payload), as the audio
//                        reader rebuilds it from a file it has checked
//       standard output: mono signed 16-bit little-endian PCM at the output rate
//   node silk_helper.mjs <package folder> encode <input rate>
//       standard input:  mono signed 16-bit little-endian PCM at the input rate
//       standard output: a SILK v3 file
//
// The codec is the silk-wasm package installed below <package folder> (node_modules).
// Exit status 0 on success; otherwise 1 with a message on standard error.
import { createRequire } from 'node:module';
import { readFileSync, writeSync } from 'node:fs';
import { join } from 'node:path';

const kHeader = Buffer.from('\x02#!SILK_V3', 'latin1');
// The decoder refuses payloads above this size, and the package's jitter buffer has room
// for only three of them, so a longer one is passed on as a lost (empty) packet.
const kMaxPayload = 1024;

function fail(message) {
  process.stderr.write(`silk_helper: ${message}\n`);
  process.exit(1);
}

function splitPackets(stream) {
  if (stream.length < kHeader.length || !stream.subarray(0, kHeader.length).equals(kHeader)) {
    fail('input is not a long-form SILK v3 stream');
  }
  const packets = [];
  let at = kHeader.length;
  while (at + 2 <= stream.length) {
    const length = stream.readUInt16LE(at);
    at += 2;
    if (at + length > stream.length) fail('input stream ends inside a packet');
    packets.push(stream.subarray(at, at + length));
    at += length;
  }
  return packets;
}

function joinPackets(packets) {
  const parts = [kHeader];
  for (const payload of packets) {
    const usable = payload.length <= kMaxPayload ? payload : payload.subarray(0, 0);
    const length = Buffer.alloc(2);
    length.writeUInt16LE(usable.length);
    parts.push(length, usable);
  }
  return Buffer.concat(parts);
}

function writeAll(bytes) {
  let done = 0;
  while (done < bytes.length) done += writeSync(1, bytes, done, bytes.length - done);
}

async function main() {
  const [packageDir, command, rateText] = process.argv.slice(2);
  const rate = Number.parseInt(rateText ?? '', 10);
  if (!packageDir || !command || !(rate > 0)) fail('usage: <package folder> decode|encode <rate>');

  let silk;
  try {
    silk = createRequire(join(packageDir, 'package.json'))('silk-wasm');
  } catch (e) {
    fail(`cannot load silk-wasm from ${packageDir}: ${e.message}`);
  }
  const input = readFileSync(0);

  if (command === 'encode') {
    const result = await silk.encode(input, rate);
    writeAll(Buffer.from(result.data));
    return;
  }
  if (command !== 'decode') fail(`unknown command ${command}`);

  const packets = splitPackets(input);
  if (packets.length === 0) return;
  // The package reads two packets ahead before it decodes the first one; a stream of one
  // packet is decoded twice over and only the first half of the signal is kept.
  const single = packets.length === 1;
  const stream = joinPackets(single ? [packets[0], packets[0]] : packets);
  const result = await silk.decode(stream, rate);
  let pcm = Buffer.from(result.data.buffer, result.data.byteOffset, result.data.byteLength);
  if (single) pcm = pcm.subarray(0, (pcm.length / 2) & ~1);
  writeAll(pcm);
}

main().catch((e) => fail(e?.message ?? String(e)));
