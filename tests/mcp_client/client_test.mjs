// The official MCP TypeScript client against the vxm MCP server, over stdio
// (spawning `vxm --mcp-stdio`) and over Streamable HTTP (`vxm --mcp-http`).
// Usage: node client_test.mjs <path to vxm>
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import net from "node:net";
import os from "node:os";
import path from "node:path";

// Exit code 77 tells CTest the test was skipped.
function skip(reason) {
  console.log(`skipped: ${reason}`);
  process.exit(77);
}
if (Number(process.versions.node.split(".")[0]) < 18) skip(`node ${process.version} is older than 18`);
let Client, StdioClientTransport, StreamableHTTPClientTransport;
try {
  ({ Client } = await import("@modelcontextprotocol/sdk/client/index.js"));
  ({ StdioClientTransport } = await import("@modelcontextprotocol/sdk/client/stdio.js"));
  ({ StreamableHTTPClientTransport } = await import("@modelcontextprotocol/sdk/client/streamableHttp.js"));
} catch (e) {
  if (e.code !== "ERR_MODULE_NOT_FOUND") throw e;
  skip("the pinned MCP SDK is not installed (./dev setup runs npm ci in tests/mcp_client, which needs network once)");
}

const vxm = process.argv[2];
assert.ok(vxm, "usage: node client_test.mjs <vxm>");

// A three-page PDF with one line of text per page.
function fixturePdf() {
  const objs = ["<< /Type /Catalog /Pages 2 0 R >>", null, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"];
  const kids = [];
  for (let i = 0; i < 3; i++) {
    const content = `BT /F1 12 Tf 72 720 Td (Page ${i}) Tj ET`;
    kids.push(`${objs.length + 1} 0 R`);
    objs.push(`<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> /Contents ${objs.length + 2} 0 R >>`);
    objs.push(`<< /Length ${content.length} >>\nstream\n${content}\nendstream`);
  }
  objs[1] = `<< /Type /Pages /Kids [${kids.join(" ")}] /Count 3 >>`;
  let out = "%PDF-1.7\n";
  const offsets = [];
  objs.forEach((o, i) => {
    offsets.push(out.length);
    out += `${i + 1} 0 obj\n${o}\nendobj\n`;
  });
  const xref = out.length;
  out += `xref\n0 ${objs.length + 1}\n0000000000 65535 f \n`;
  for (const off of offsets) out += `${String(off).padStart(10, "0")} 00000 n \n`;
  out += `trailer\n<< /Size ${objs.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return out;
}

const text = (r) => r.content[0].text;

// One session: the offered tools, a read, a refusal, an edit, undo, save and
// the saved file reopening with the edit.
async function session(client, dir) {
  const file = path.join(dir, "doc.pdf");
  fs.writeFileSync(file, fixturePdf(), "latin1");
  const { tools } = await client.listTools();
  const names = tools.map((t) => t.name);
  for (const name of ["open_pdf", "add_note", "page_text", "save", "page_rotate", "undo", "redo", "tags_tree"])
    assert.ok(names.includes(name), name);
  assert.ok(!names.includes("compare_page"));
  const open = tools.find((t) => t.name === "open_pdf");
  assert.deepEqual(open.inputSchema.required, ["path"]);
  assert.equal(open.inputSchema.properties.path.type, "string");
  const addNote = tools.find((t) => t.name === "add_note");
  assert.deepEqual(addNote.inputSchema.required, ["page", "text"]);
  assert.equal(addNote.inputSchema.properties.x.type, "number");

  let r = await client.callTool({ name: "page_text", arguments: { page: 0 } });
  assert.equal(r.isError, true);
  assert.equal(text(r), "No PDF is open. Call open_pdf first.");
  r = await client.callTool({ name: "open_pdf", arguments: { path: file } });
  assert.equal(text(r), `Opened ${file} — 3 page(s).`);
  r = await client.callTool({ name: "page_text", arguments: { page: "2" } });
  assert.equal(r.isError, false);
  assert.match(text(r), /Page 2/);
  r = await client.callTool({ name: "page_text", arguments: { page: 9 } });
  assert.equal(r.isError, true);
  assert.equal(text(r), "page 9 is out of range (document has 3 page(s)).");
  r = await client.callTool({ name: "add_note", arguments: { page: 1, text: "From the SDK" } });
  assert.match(text(r), /^Added note #\d+ on page 1\.$/);
  r = await client.callTool({ name: "page_add", arguments: {} });
  assert.equal(text(r), "Added a page after index 2. Document now has 4 page(s).");
  r = await client.callTool({ name: "page_delete", arguments: { pages: [0] } });
  assert.equal(r.isError, false, text(r));
  r = await client.callTool({ name: "undo", arguments: {} });
  assert.match(text(r), /^Undid /);
  r = await client.callTool({ name: "save", arguments: {} });
  assert.match(text(r), new RegExp(`^Saved \\d+ byte\\(s\\) to ${file.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}\\.$`));
  r = await client.callTool({ name: "open_pdf", arguments: { path: file } });
  assert.equal(text(r), `Opened ${file} — 4 page(s).`);
  r = await client.callTool({ name: "list_notes", arguments: { page: 1 } });
  assert.deepEqual(JSON.parse(text(r)).map((n) => n.contents), ["From the SDK"]);

  // Numbers stamped, then a copy through the writer; the open file stays.
  const exportPdf = tools.find((t) => t.name === "export_pdf");
  assert.deepEqual(exportPdf.inputSchema.required, ["path"]);
  assert.deepEqual(exportPdf.inputSchema.properties.options.properties.objectStreams.enum,
                   ["preserve", "disable", "generate"]);
  r = await client.callTool({ name: "apply_bates", arguments: { prefix: "SDK-", digits: "3" } });
  assert.equal(text(r), "Bates Numbering applied to 4 page(s) — one labelled step. Numbers SDK-001…SDK-004.");
  const copy = path.join(dir, "copy.pdf");
  r = await client.callTool({ name: "export_pdf", arguments: { path: copy, options: { objectStreams: "generate" } } });
  assert.equal(r.isError, false, text(r));
  assert.ok(text(r).startsWith(`Exported a PDF copy → ${copy} (${fs.statSync(copy).size} bytes).`), text(r));
  assert.ok(fs.readFileSync(copy, "latin1").includes("/ObjStm"));
  r = await client.callTool({ name: "export_pdf", arguments: { path: copy, options: { streams: "Preserve" } } });
  assert.equal(r.isError, true);
  assert.equal(text(r), "options.streams is preserve | recompress | uncompress.");
}

async function overStdio(dir) {
  const transport = new StdioClientTransport({ command: vxm, args: ["--mcp-stdio"], stderr: "pipe" });
  let stderr = "";
  const client = new Client({ name: "stdio-probe", version: "1.0.0" });
  await client.connect(transport);
  transport.stderr?.on("data", (d) => (stderr += d));
  await session(client, dir);
  await client.close();
  assert.equal(stderr, "", "nothing on standard error");
}

function freePort() {
  return new Promise((resolve) => {
    const s = net.createServer();
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

function rawPost(port, headers, body) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: "127.0.0.1", port, path: "/mcp", method: "POST", headers }, (res) => {
      let data = "";
      res.on("data", (d) => (data += d));
      res.on("end", () => resolve({ status: res.statusCode, body: data }));
    });
    req.on("error", reject);
    req.end(body);
  });
}

async function overHttp(dir) {
  const port = await freePort();
  const server = spawn(vxm, ["--mcp-http", String(port)], { stdio: ["ignore", "ignore", "pipe"] });
  try {
    await new Promise((resolve, reject) => {
      let err = "";
      server.stderr.on("data", (d) => {
        err += d;
        if (err.includes(`http://127.0.0.1:${port}/mcp`)) resolve();
      });
      server.on("exit", (code) => reject(new Error(`vxm --mcp-http exited ${code}: ${err}`)));
    });
    const transport = new StreamableHTTPClientTransport(new URL(`http://127.0.0.1:${port}/mcp`));
    const client = new Client({ name: "http-probe", version: "2.0.0" });
    await client.connect(transport);
    assert.match(transport.sessionId, /^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$/);
    await session(client, dir);

    const evil = await rawPost(port, { "Content-Type": "application/json", Origin: "http://evil.example" },
                               JSON.stringify({ jsonrpc: "2.0", id: 1, method: "ping" }));
    assert.equal(evil.status, 403);
    assert.equal(evil.body, "Forbidden: non-local Origin.\n");
    await client.ping();  // the first client keeps working

    await transport.terminateSession();
    assert.equal(transport.sessionId, undefined);
    await client.close();
  } finally {
    server.kill("SIGTERM");
  }
}

const dir = fs.mkdtempSync(path.join(os.tmpdir(), "vxm-mcp-node-"));
try {
  await overStdio(dir);
  await overHttp(dir);
  console.log("mcp client tests passed");
} finally {
  fs.rmSync(dir, { recursive: true, force: true });
}
