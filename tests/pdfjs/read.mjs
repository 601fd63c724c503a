// Reads PDF files with pdf.js the way a viewer does: every page's text and
// drawing operators, its annotations, the outline, and every destination of
// a bookmark or a link resolved to a page. Prints one JSON line a file:
//   {"file", "ok", "pages", "warnings": [...], "unresolved": [...], "error"}
// where "warnings" are pdf.js's own warnings (its messages, each once, in
// order) and "unresolved" names each destination that leads to no page.
// Usage: node read.mjs [--password=PW] FILE...
// Exits 77 when pdf.js is not installed (./dev setup installs it from
// package-lock.json), 0 otherwise (the answer is in the lines).
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const dist = path.join(here, "node_modules", "pdfjs-dist");
const module = path.join(dist, "legacy", "build", "pdf.mjs");
if (!fs.existsSync(module)) {
  console.error("pdf.js is not installed in tests/pdfjs (./dev setup installs it)");
  process.exit(77);
}
const warnings = [];
const keep = console.warn;
console.warn = (...args) => {
  const text = args.join(" ");
  if (text.startsWith("Warning:")) {
    const message = text.slice(8).trim();
    if (!warnings.includes(message)) warnings.push(message);
  } else {
    keep(...args);
  }
};
// pdf.js is read here, never drawn: without the optional canvas package it
// only needs the matrix type to exist when it loads (its drawing uses it).
if (globalThis.DOMMatrix === undefined) {
  globalThis.DOMMatrix = class DOMMatrix {
    constructor() {
      Object.assign(this, { a: 1, b: 0, c: 0, d: 1, e: 0, f: 0 });
    }
  };
}
const pdfjs = await import(pathToFileURL(module).href);
// What loading said about drawing is no warning about a file.
warnings.length = 0;

async function pageOf(doc, dest) {
  if (typeof dest === "string") dest = await doc.getDestination(dest);
  if (!Array.isArray(dest) || dest.length < 1) return null;
  const target = dest[0];
  if (Number.isInteger(target)) return target >= 0 && target < doc.numPages ? target : null;
  if (target && typeof target === "object" && "num" in target) {
    try {
      return await doc.getPageIndex(target);
    } catch {
      return null;
    }
  }
  return null;
}

async function read(file, password) {
  warnings.length = 0;
  const out = { file: path.basename(file), ok: false, pages: 0, warnings: [], unresolved: [] };
  let doc;
  try {
    const data = new Uint8Array(fs.readFileSync(file));
    doc = await pdfjs.getDocument({
      data,
      password,
      verbosity: 1,
      isEvalSupported: false,
      useSystemFonts: false,
      // The package's own font, character-map and decoder files.
      standardFontDataUrl: path.join(dist, "standard_fonts") + "/",
      cMapUrl: path.join(dist, "cmaps") + "/",
      cMapPacked: true,
      wasmUrl: path.join(dist, "wasm") + "/",
      iccUrl: path.join(dist, "iccs") + "/",
    }).promise;
    out.pages = doc.numPages;
    for (let i = 1; i <= doc.numPages; ++i) {
      const page = await doc.getPage(i);
      await page.getTextContent();
      await page.getOperatorList();
      for (const a of await page.getAnnotations()) {
        if (a.subtype === "Link" && a.dest !== undefined && a.dest !== null) {
          if ((await pageOf(doc, a.dest)) === null) out.unresolved.push(`link on page ${i}`);
        }
      }
    }
    const walk = async (items, trail) => {
      for (const item of items ?? []) {
        const name = `${trail}${item.title}`;
        if (item.dest !== null && item.dest !== undefined && (await pageOf(doc, item.dest)) === null)
          out.unresolved.push(`bookmark "${name}"`);
        await walk(item.items, `${name} > `);
      }
    };
    await walk(await doc.getOutline(), "");
    out.ok = true;
  } catch (e) {
    out.error = String(e?.message ?? e);
  } finally {
    if (doc) await doc.destroy();
  }
  out.warnings = [...warnings];
  return out;
}

let password;
for (const arg of process.argv.slice(2)) {
  if (arg.startsWith("--password=")) {
    password = arg.slice(11);
    continue;
  }
  process.stdout.write(JSON.stringify(await read(arg, password)) + "\n");
}
