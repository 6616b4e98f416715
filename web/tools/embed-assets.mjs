// Turns the web build output into the program's embedded asset table.
//
//   node embed-assets.mjs <dist folder> <output folder>
//
// Writes assets.bin (every file as its own Brotli stream, back to back), asset_table.S (pulls the
// blob into the executable's read-only data) and asset_table.cpp (keys, offsets, sizes and the script
// hashes the pages' security policy needs). HTML pages are stored rewritten: every <style> carries the
// style-nonce placeholder that the server replaces per response, and inline scripts are hashed.
import { createHash } from 'node:crypto';
import { mkdirSync, readdirSync, readFileSync, renameSync, writeFileSync } from 'node:fs';
import { join, posix, relative, resolve, sep } from 'node:path';
import { constants, brotliCompressSync } from 'node:zlib';
import { parse, serialize } from 'parse5';

// Must match the placeholders the server looks for.
const STYLE_NONCE_TOKEN = '__VOXLANE_STYLE_NONCE__';

const [distArg, outArg] = process.argv.slice(2);
if (!distArg || !outArg) {
  console.error('usage: embed-assets.mjs <dist folder> <output folder>');
  process.exit(2);
}
const dist = resolve(distArg);
const out = resolve(outArg);

function walk(dir) {
  const files = [];
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) files.push(...walk(path));
    else if (entry.isFile()) files.push(path);
  }
  return files;
}

// Script hashes are taken over LF line ends: the HTML parser turns CR LF into LF before a page's
// inline script is hashed, and a script file checked out with CR LF must hash the same way.
function scriptHash(text) {
  const normalised = Buffer.from(text).toString('latin1').replaceAll('\r\n', '\n');
  const digest = createHash('sha256').update(Buffer.from(normalised, 'latin1')).digest('base64');
  return `'sha256-${digest}'`;
}

function textOf(node) {
  return (node.childNodes ?? [])
    .filter((child) => child.nodeName === '#text')
    .map((child) => child.value)
    .join('');
}

function rewritePage(html) {
  const document = parse(html);
  const hashes = [];
  const visit = (node) => {
    if (node.tagName === 'style') {
      node.attrs = node.attrs.filter((attr) => attr.name !== 'nonce');
      node.attrs.push({ name: 'nonce', value: STYLE_NONCE_TOKEN });
    } else if (node.tagName === 'script') {
      const text = textOf(node);
      if (text.length > 0) hashes.push(scriptHash(Buffer.from(text, 'utf8')));
    }
    for (const child of node.childNodes ?? []) visit(child);
    if (node.content) visit(node.content);
  };
  visit(document);
  return { bytes: Buffer.from(serialize(document), 'utf8'), hashes };
}

const entries = [];
const globalHashes = [];
const pages = [];
for (const path of walk(dist)) {
  const key = '/' + relative(dist, path).split(sep).join(posix.sep);
  let bytes = readFileSync(path);
  if (key.endsWith('.js')) globalHashes.push({ key, hash: scriptHash(bytes) });
  if (key.endsWith('.html')) {
    const page = rewritePage(bytes.toString('utf8'));
    bytes = page.bytes;
    pages.push({ key, hashes: page.hashes });
  }
  const compressed = brotliCompressSync(bytes, {
    params: {
      [constants.BROTLI_PARAM_QUALITY]: 11,
      [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length,
    },
  });
  entries.push({ key, size: bytes.length, compressed });
}

// Byte order of the keys: the native side finds entries by binary search.
const byKey = (a, b) => Buffer.compare(Buffer.from(a.key), Buffer.from(b.key));
entries.sort(byKey);
pages.sort(byKey);
globalHashes.sort(byKey);

if (!entries.some((entry) => entry.key === '/index.html')) {
  console.error(`embed-assets: ${dist} has no index.html`);
  process.exit(1);
}

const cString = (text) => JSON.stringify(text);

let offset = 0;
const fileRows = entries.map((entry) => {
  const row = `    {${cString(entry.key)}, ${offset}, ${entry.compressed.length}, ${entry.size}},`;
  offset += entry.compressed.length;
  return row;
});

const pageArrays = pages
  .map((page, index) => {
    const items = page.hashes.map((hash) => `    {HashKind::script, ${cString(hash)}},`).join('\n');
    return page.hashes.length === 0
      ? ''
      : `constexpr HashSource k_page_${index}[] = {\n${items}\n};\n`;
  })
  .join('');
const pageRows = pages
  .map((page, index) =>
    page.hashes.length === 0
      ? `    {${cString(page.key)}, {}},`
      : `    {${cString(page.key)}, k_page_${index}},`,
  )
  .join('\n');
const globalRows = globalHashes.map((item) => `    {HashKind::script, ${cString(item.hash)}},  // ${item.key}`);

const cpp = `// Generated from the web build output by web/tools/embed-assets.mjs. Do not edit.
#include "config/asset_table.h"

extern "C" const unsigned char voxlane_web_assets_blob[];

namespace voxlane::config {
namespace {

constexpr AssetEntry k_files[] = {
${fileRows.join('\n')}
};

constexpr HashSource k_global_hashes[] = {
${globalRows.length ? globalRows.join('\n') : '    {HashKind::script, ""},'}
};

${pageArrays}
constexpr PageHashes k_pages[] = {
${pageRows}
};

}  // namespace

constinit const AssetTable k_embedded_assets{
    .blob = {voxlane_web_assets_blob, ${offset}},
    .files = k_files,
    .global_hashes = std::span<const HashSource>(k_global_hashes, ${globalRows.length}),
    .pages = k_pages,
};

}  // namespace voxlane::config
`;

const blobPath = join(out, 'assets.bin');
const asm = `/* Generated by web/tools/embed-assets.mjs. */
    .section .rodata.voxlane_web_assets, "a"
    .balign 16
    .globl voxlane_web_assets_blob
    .type voxlane_web_assets_blob, @object
voxlane_web_assets_blob:
    .incbin "${blobPath}"
    .byte 0
    .size voxlane_web_assets_blob, . - voxlane_web_assets_blob
    .section .note.GNU-stack, "", @progbits
`;

// Write beside and rename, so an interrupted run never leaves a half table for the next build.
mkdirSync(out, { recursive: true });
const writeAtomically = (path, data) => {
  writeFileSync(`${path}.tmp`, data);
  renameSync(`${path}.tmp`, path);
};
writeAtomically(blobPath, Buffer.concat(entries.map((entry) => entry.compressed)));
writeAtomically(join(out, 'asset_table.S'), asm);
writeAtomically(join(out, 'asset_table.cpp'), cpp);
console.log(
  `embed-assets: ${entries.length} files, ${globalHashes.length} scripts, ${pages.length} pages, ${offset} compressed bytes`,
);
