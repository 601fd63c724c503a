// Reads PDF files with PDFium (its WebAssembly build, installed in
// tests/pdfium by ./dev setup from package-lock.json) the way a viewer does:
// the document loaded from memory (FPDF_LoadMemDocument's error code when it
// is not), the form fill environment initialised, and of the pages asked for
// each one loaded, its text page loaded and its characters counted, its
// annotations loaded (the widgets PDFium takes for form fields counted, the
// links' destinations resolved) and the page drawn at low resolution with its
// forms; then the outline's and the named destinations resolved to pages.
// Prints one JSON line a file:
//   {"file", "ok", "pages", "signatures", "read": [{"page", "width", "height",
//    "objects", "chars", "unmapped", "annots", "links", "fields"}],
//    "warnings": [...], "error"}
// where "pages" is the page count PDFium reads, "read" what it found on each
// page read (1-based: its size as shown, in points, the objects of its
// content, the characters its content shows other than white
// space, those of them it
// finds no Unicode value for, its annotations other than links and
// signature widgets, its links, the widgets it takes for form fields other
// than signatures), and
// "warnings" what failed to load or resolve.
// Usage: node read.mjs [--password=PW] [--pages=SPANS] FILE...
// SPANS are 1-based page ranges, "1-4,9-9" (default: every page); pages past
// the end are passed over.
// Exits 77 when PDFium is not installed, 0 otherwise (the answer is in the
// lines).
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const dist = path.join(here, "node_modules", "@embedpdf", "pdfium", "dist");
const entry = path.join(dist, "index.js");
const wasm = path.join(dist, "pdfium.wasm");
if (!fs.existsSync(entry) || !fs.existsSync(wasm)) {
  console.error("PDFium is not installed in tests/pdfium (./dev setup installs it)");
  process.exit(77);
}
const binding = await import(pathToFileURL(entry).href);
const wasmBinary = fs.readFileSync(wasm);

// FPDF_GetLastError's codes.
const LOAD_ERRORS = ["success", "unknown", "file", "format", "password", "security", "page", "xfa load", "xfa layout"];
const ANNOT_LINK = 2;
const FIELD_SIGNATURE = 7;
// Tab, line feed, form feed, carriage return, space, no-break space.
const WHITE = new Set([0x09, 0x0a, 0x0c, 0x0d, 0x20, 0xa0]);
const ACTION_GOTO = 1;
const RENDER_ANNOTATIONS = 0x01;
// At most this many pixels a side, whatever the page's size.
const MAX_SIDE = 2000;
// Bounds on what a damaged outline or name tree can make the walk do.
const MAX_OUTLINE = 10000;
const MAX_NAMED = 10000;

let pdfium = null;

async function start() {
  pdfium = await binding.init({ wasmBinary, print: () => {}, printErr: () => {} });
  pdfium.PDFiumExt_Init();
}

function spans(text) {
  if (!text) return null;
  return text.split(",").map((s) => {
    const [a, b] = s.split("-").map((n) => parseInt(n, 10));
    return [a, Number.isInteger(b) ? b : a];
  });
}

function chosenPages(count, ranges) {
  if (!ranges) return [...Array(count).keys()];
  const set = new Set();
  for (const [a, b] of ranges) {
    for (let p = Math.max(1, a); p <= Math.min(b, count); ++p) set.add(p - 1);
  }
  return [...set].sort((x, y) => x - y);
}

function destPage(doc, dest) {
  return dest ? pdfium.FPDFDest_GetDestPageIndex(doc, dest) : null;
}

function readPage(doc, form, index, warnings) {
  const at = `page ${index + 1}`;
  const page = pdfium.FPDF_LoadPage(doc, index);
  if (!page) {
    warnings.push(`${at} not loaded`);
    return { page: index + 1, chars: -1 };
  }
  if (form) pdfium.FORM_OnAfterLoadPage(page, form);
  const w = pdfium.FPDF_GetPageWidthF(page);
  const h = pdfium.FPDF_GetPageHeightF(page);
  const found = {
    page: index + 1,
    width: Math.round(w * 10) / 10,
    height: Math.round(h * 10) / 10,
    objects: pdfium.FPDFPage_CountObjects(page),
    chars: -1,
    unmapped: 0,
    annots: 0,
    links: 0,
    fields: 0,
  };
  const text = pdfium.FPDFText_LoadPage(page);
  if (!text) {
    warnings.push(`${at} text not loaded`);
  } else {
    // The characters the content shows, white space aside: PDFium adds
    // spaces and line breaks of its own where it takes the layout to need
    // them, and takes a space of the content for a line break, as a page's
    // rotation alone changes.
    const count = pdfium.FPDFText_CountChars(text);
    if (count < 0) warnings.push(`${at} characters not counted`);
    found.chars = 0;
    found.unmapped = 0;
    for (let c = 0; c < count; ++c) {
      if (pdfium.FPDFText_IsGenerated(text, c) === 1 || WHITE.has(pdfium.FPDFText_GetUnicode(text, c))) continue;
      found.chars += 1;
      if (pdfium.FPDFText_HasUnicodeMapError(text, c) === 1) found.unmapped += 1;
    }
    pdfium.FPDFText_ClosePage(text);
  }
  const annots = pdfium.FPDFPage_GetAnnotCount(page);
  for (let k = 0; k < annots; ++k) {
    const annot = pdfium.FPDFPage_GetAnnot(page, k);
    if (!annot) {
      warnings.push(`${at} annotation not loaded`);
      continue;
    }
    // (A signature's widget is the document's signature's: a save that
    // copies a signed field's page shows it as a stamp, or not at all
    // without an appearance.)
    const type = form ? pdfium.FPDFAnnot_GetFormFieldType(form, annot) : -1;
    if (type > 0 && type !== FIELD_SIGNATURE) found.fields += 1;
    if (pdfium.FPDFAnnot_GetSubtype(annot) !== ANNOT_LINK) {
      if (type !== FIELD_SIGNATURE) found.annots += 1;
    } else {
      found.links += 1;
      const link = pdfium.FPDFAnnot_GetLink(annot);
      if (link && destPage(doc, pdfium.FPDFLink_GetDest(doc, link)) === -1) {
        warnings.push("unresolved destination: link");
      }
    }
    pdfium.FPDFPage_CloseAnnot(annot);
  }
  // 24 pixels an inch.
  const scale = Math.min(1 / 3, MAX_SIDE / Math.max(w, h, 1));
  const bw = Math.max(1, Math.round(w * scale));
  const bh = Math.max(1, Math.round(h * scale));
  const bitmap = pdfium.FPDFBitmap_Create(bw, bh, 0);
  if (!bitmap) {
    warnings.push(`${at} bitmap not made`);
  } else {
    pdfium.FPDFBitmap_FillRect(bitmap, 0, 0, bw, bh, 0xffffffff);
    pdfium.FPDF_RenderPageBitmap(bitmap, page, 0, 0, bw, bh, 0, RENDER_ANNOTATIONS);
    if (form) pdfium.FPDF_FFLDraw(form, bitmap, page, 0, 0, bw, bh, 0, RENDER_ANNOTATIONS);
    pdfium.FPDFBitmap_Destroy(bitmap);
  }
  if (form) pdfium.FORM_OnBeforeClosePage(page, form);
  pdfium.FPDF_ClosePage(page);
  return found;
}

function walkOutline(doc, warnings) {
  let seen = 0;
  const visited = new Set();
  const stack = [pdfium.FPDFBookmark_GetFirstChild(doc, 0)];
  while (stack.length && seen < MAX_OUTLINE) {
    let item = stack.pop();
    while (item && !visited.has(item) && seen < MAX_OUTLINE) {
      visited.add(item);
      ++seen;
      let dest = pdfium.FPDFBookmark_GetDest(doc, item);
      if (!dest) {
        const action = pdfium.FPDFBookmark_GetAction(item);
        if (action && pdfium.FPDFAction_GetType(action) === ACTION_GOTO) dest = pdfium.FPDFAction_GetDest(doc, action);
      }
      if (destPage(doc, dest) === -1) warnings.push("unresolved destination: outline item");
      const child = pdfium.FPDFBookmark_GetFirstChild(doc, item);
      if (child) stack.push(child);
      item = pdfium.FPDFBookmark_GetNextSibling(doc, item);
    }
  }
}

function walkNamed(doc, warnings) {
  const count = Math.min(pdfium.FPDF_CountNamedDests(doc), MAX_NAMED);
  if (count <= 0) return;
  const size = pdfium.pdfium.wasmExports.malloc(8);
  try {
    for (let i = 0; i < count; ++i) {
      // (Asked with no buffer, it answers the destination and the name's size.)
      pdfium.pdfium.setValue(size, 0, "i32");
      pdfium.pdfium.setValue(size + 4, 0, "i32");
      const dest = pdfium.FPDF_GetNamedDest(doc, i, 0, size);
      if (destPage(doc, dest) === -1) warnings.push("unresolved destination: named destination");
    }
  } finally {
    pdfium.pdfium.wasmExports.free(size);
  }
}

function read(file, password, ranges) {
  const answer = { file: path.basename(file), ok: false, warnings: [] };
  const data = fs.readFileSync(file);
  const memory = pdfium.pdfium.wasmExports;
  const buf = memory.malloc(Math.max(1, data.length));
  if (!buf) {
    answer.error = "no memory for the file";
    return answer;
  }
  pdfium.pdfium.HEAPU8.set(data, buf);
  const doc = pdfium.FPDF_LoadMemDocument(buf, data.length, password);
  let info = 0;
  let form = 0;
  try {
    if (!doc) {
      const code = pdfium.FPDF_GetLastError();
      answer.error = `document not loaded (${LOAD_ERRORS[code] ?? "error " + code} error)`;
      return answer;
    }
    answer.pages = pdfium.FPDF_GetPageCount(doc);
    answer.signatures = pdfium.FPDF_GetSignatureCount(doc);
    info = pdfium.PDFiumExt_OpenFormFillInfo();
    form = info ? pdfium.PDFiumExt_InitFormFillEnvironment(doc, info) : 0;
    if (!form) answer.warnings.push("form fill environment not initialised");
    answer.read = chosenPages(Math.max(0, answer.pages), ranges).map((i) => readPage(doc, form, i, answer.warnings));
    walkOutline(doc, answer.warnings);
    walkNamed(doc, answer.warnings);
    answer.ok = true;
    return answer;
  } finally {
    if (form) pdfium.PDFiumExt_ExitFormFillEnvironment(form);
    if (info) pdfium.PDFiumExt_CloseFormFillInfo(info);
    if (doc) pdfium.FPDF_CloseDocument(doc);
    memory.free(buf);
    answer.warnings = [...new Set(answer.warnings)];
  }
}

let password = "";
let ranges = null;
await start();
for (const a of process.argv.slice(2)) {
  if (a.startsWith("--password=")) {
    password = a.slice("--password=".length);
    continue;
  }
  if (a.startsWith("--pages=")) {
    ranges = spans(a.slice("--pages=".length));
    continue;
  }
  let answer;
  try {
    answer = read(a, password, ranges);
  } catch (e) {
    // An abort inside the module leaves it unusable: the next file gets a
    // fresh one.
    answer = { file: path.basename(a), ok: false, warnings: [], error: `PDFium failed: ${e?.message ?? e}` };
    await start();
  }
  console.log(JSON.stringify(answer));
}
