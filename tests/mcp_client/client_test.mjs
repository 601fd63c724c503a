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
import { pathToFileURL } from "node:url";

// Exit code 77 tells CTest the test was skipped.
function skip(reason) {
  console.log(`skipped: ${reason}`);
  process.exit(77);
}
if (Number(process.versions.node.split(".")[0]) < 18) skip(`node ${process.version} is older than 18`);
let Client, StdioClientTransport, StreamableHTTPClientTransport, ListRootsRequestSchema, Ajv;
try {
  ({ Client } = await import("@modelcontextprotocol/sdk/client/index.js"));
  ({ StdioClientTransport } = await import("@modelcontextprotocol/sdk/client/stdio.js"));
  ({ StreamableHTTPClientTransport } = await import("@modelcontextprotocol/sdk/client/streamableHttp.js"));
  ({ ListRootsRequestSchema } = await import("@modelcontextprotocol/sdk/types.js"));
  ({ default: Ajv } = await import("ajv"));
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

// A client that declares the roots capability and answers roots/list with
// the test's folder: the folder the server's tools may then use.
function rootedClient(name, version, dir) {
  const client = new Client({ name, version }, { capabilities: { roots: { listChanged: true } } });
  let asked = 0;
  client.setRequestHandler(ListRootsRequestSchema, async () => {
    ++asked;
    return { roots: [{ uri: pathToFileURL(dir).href, name: "test folder" }] };
  });
  client.rootsAsked = () => asked;
  return client;
}

// Every input schema compiles under a strict JSON Schema validator (no
// union of types, no unknown keyword), and every array says what its items
// are, which the strictest validators of tool schemas ask.
function schemasAreStrict(tools) {
  const ajv = new Ajv({ strict: true, allErrors: true });
  const arraysHaveItems = (schema, where) => {
    if (!schema || typeof schema !== "object") return;
    if (schema.type === "array") assert.ok("items" in schema, `${where}: an array without items`);
    for (const [key, value] of Object.entries(schema))
      if (Array.isArray(value)) value.forEach((v, i) => arraysHaveItems(v, `${where}/${key}/${i}`));
      else arraysHaveItems(value, `${where}/${key}`);
  };
  for (const tool of tools) {
    try {
      ajv.compile(tool.inputSchema);
    } catch (e) {
      assert.fail(`${tool.name}: ${e.message}`);
    }
    arraysHaveItems(tool.inputSchema, tool.name);
  }
}

// One session: the offered tools, a read, a refusal, an edit, undo, save and
// the saved file reopening with the edit.
async function session(client, dir) {
  const file = path.join(dir, "doc.pdf");
  fs.writeFileSync(file, fixturePdf(), "latin1");
  const { tools } = await client.listTools();
  schemasAreStrict(tools);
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
  assert.equal(client.rootsAsked(), 1, "the roots were asked for once, before the first file tool");
  // Outside the client's roots and the document's folder: refused, nothing written.
  const outside = path.join(path.dirname(dir), `outside-${path.basename(dir)}.pdf`);
  r = await client.callTool({ name: "save", arguments: { path: outside } });
  assert.equal(r.isError, true);
  assert.ok(text(r).startsWith(`\`path\` ${outside} is outside the folders this server may read and write: ${dir} (`),
            text(r));
  assert.ok(!fs.existsSync(outside));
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

  // A title of 10 MB is taken and comes back cut with its length (the
  // reply stays far below the SDK's 10 MiB line): the session goes on with
  // its unsaved change.
  const title = "T".repeat(10 * 1024 * 1024);
  r = await client.callTool({ name: "bookmark_add", arguments: { title } });
  assert.equal(r.isError, false, text(r).slice(0, 200));
  assert.match(text(r), /^Added bookmark #\d+ "T{96}… \(10485760 characters\)" \(a grouping bookmark, no destination\) — one labelled step\./);
  r = await client.callTool({ name: "undo", arguments: {} });
  assert.match(text(r), /^Undid "/);
  // A number a PDF cannot hold, a fraction for an integer, a word for a
  // Boolean: refused by name, nothing done.
  for (const [name, args, expected] of [
    ["add_text", { page: 0, text: "x", x: 10, y: 10, size: 1e300 }, "`size` must lie between -14400 and 14400 points, not 1e+300."],
    ["page_text", { page: 1.5 }, "`page` must be an integer, not 1.5."],
    ["set_display_doc_title", { on: "maybe" }, "`on` must be a Boolean, not \"maybe\"."],
  ]) {
    r = await client.callTool({ name, arguments: args });
    assert.equal(r.isError, true, name);
    assert.equal(text(r), expected);
  }

  // An export the client gives up on: the SDK sends notifications/cancelled,
  // the server stops between pages, and the session goes on.
  const pagesDir = path.join(dir, `pages-${Date.now()}`);
  const abort = new AbortController();
  const exporting = client.callTool({ name: "export_image", arguments: { path: pagesDir, format: "png", dpi: 300 } },
                                    undefined, { signal: abort.signal });
  abort.abort("the user gave up");
  await assert.rejects(exporting);
  r = await client.callTool({ name: "page_text", arguments: { page: 0 } });
  assert.equal(r.isError, false, text(r));
  const written = fs.existsSync(pagesDir) ? fs.readdirSync(pagesDir).length : 0;
  assert.ok(written < 4, `${written} of 4 pages were written after the cancellation`);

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
  const transport = new StdioClientTransport({ command: vxm, args: ["--mcp-stdio"], stderr: "pipe", env: serverEnv(dir) });
  let stderr = "";
  const client = rootedClient("stdio-probe", "1.0.0", dir);
  await client.connect(transport);
  transport.stderr?.on("data", (d) => (stderr += d));
  await session(client, dir);
  await client.close();
  assert.equal(stderr, "", "nothing on standard error");
}

// The server's environment: a settings store of its own, with no allowed
// folder (the client's roots are what let the tools reach the test folder).
function serverEnv(dir) {
  const config = path.join(dir, "..", `${path.basename(dir)}-config`);
  fs.mkdirSync(config, { recursive: true });
  return { ...process.env, XDG_CONFIG_HOME: config, QT_QPA_PLATFORM: "offscreen" };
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
    const req = http.request({ host: "127.0.0.1", port, path: "/mcp", method: "POST", headers, agent: false }, (res) => {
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
  const server = spawn(vxm, ["--mcp-http", String(port)], { stdio: ["ignore", "ignore", "pipe"], env: serverEnv(dir) });
  try {
    await new Promise((resolve, reject) => {
      let err = "";
      server.stderr.on("data", (d) => {
        err += d;
        if (err.includes(`http://127.0.0.1:${port}/mcp`)) resolve();
      });
      server.on("exit", (code) => reject(new Error(`vxm --mcp-http exited ${code}: ${err}`)));
    });
    const url = new URL(`http://127.0.0.1:${port}/mcp`);
    const transport = new StreamableHTTPClientTransport(url);
    const client = rootedClient("http-probe", "2.0.0", dir);
    await client.connect(transport);
    assert.match(transport.sessionId, /^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$/);
    await session(client, dir);

    const ping = JSON.stringify({ jsonrpc: "2.0", id: 1, method: "ping" });
    const evil = await rawPost(port, { "Content-Type": "application/json", Origin: "http://evil.example" }, ping);
    assert.equal(evil.status, 403);
    assert.equal(evil.body, "Forbidden: non-local Origin.\n");
    // A rebinding page: Host names another site.
    const rebound = await rawPost(port, { "Content-Type": "application/json", Host: "evil.example.com" }, ping);
    assert.equal(rebound.status, 403);
    // No session, and one nobody issued.
    assert.equal((await rawPost(port, { "Content-Type": "application/json" }, ping)).status, 400);
    assert.equal((await rawPost(port, { "Content-Type": "application/json", "Mcp-Session-Id": "nope" }, ping)).status,
                 404);
    await client.ping();  // the first client keeps working

    await crowd(url, port, dir);
    await twoClientsApart(url, dir);

    const ended = transport.sessionId;
    await transport.terminateSession();
    assert.equal(transport.sessionId, undefined);
    assert.equal((await rawPost(port, { "Content-Type": "application/json", "Mcp-Session-Id": ended }, ping)).status,
                 404);
    await client.close();
  } finally {
    server.kill("SIGTERM");
  }
}

// While one process holds 64 idle connections, a new client is served
// within 2 s, and 50 more clients making 20 calls each all get answers.
async function crowd(url, port, dir) {
  const held = await Promise.all(Array.from({ length: 64 }, () => new Promise((resolve, reject) => {
    const socket = net.connect(port, "127.0.0.1", () => resolve(socket));
    socket.on("error", reject);
  })));
  try {
    const started = Date.now();
    const first = new Client({ name: "newcomer", version: "1" });
    await first.connect(new StreamableHTTPClientTransport(url));
    await first.ping();
    assert.ok(Date.now() - started < 2000, `served after ${Date.now() - started} ms`);
    await first.close();
    let answered = 0;
    const file = path.join(dir, "doc.pdf");
    await Promise.all(Array.from({ length: 50 }, async (_, n) => {
      // Each client opens the file itself (they share the one document).
      const c = rootedClient(`crowd-${n}`, "1", dir);
      await c.connect(new StreamableHTTPClientTransport(url));
      const opened = await c.callTool({ name: "open_pdf", arguments: { path: file } });
      assert.equal(opened.isError, false, text(opened));
      for (let i = 0; i < 20; ++i) {
        const r = await c.callTool({ name: "page_text", arguments: { page: i % 3 } });
        assert.equal(r.isError, false, text(r));
        ++answered;
      }
      await c.close();
    }));
    assert.equal(answered, 1000);
  } finally {
    for (const socket of held) socket.destroy();
  }
}

// Two SDK clients on two folders: each changes and saves only the document
// it opened, writes only in its own roots, and sees only its own notes.
async function twoClientsApart(url, root) {
  const w = path.join(root, "w"), w2 = path.join(root, "w2");
  fs.mkdirSync(w);
  fs.mkdirSync(w2);
  const bFile = path.join(w, "b.pdf"), aFile = path.join(w2, "a.pdf");
  fs.writeFileSync(bFile, fixturePdf(), "latin1");
  fs.writeFileSync(aFile, fixturePdf(), "latin1");
  const a = rootedClient("client-a", "1", w2), b = rootedClient("client-b", "1", w);
  await a.connect(new StreamableHTTPClientTransport(url));
  await b.connect(new StreamableHTTPClientTransport(url));
  const call = async (client, name, args) => {
    const r = await client.callTool({ name, arguments: args });
    return { isError: r.isError, text: text(r) };
  };
  const ok = async (client, name, args) => {
    const r = await call(client, name, args);
    assert.equal(r.isError, false, `${name}: ${r.text}`);
    return r.text;
  };
  const bBefore = fs.readFileSync(bFile);
  await ok(b, "open_pdf", { path: bFile });
  await ok(a, "open_pdf", { path: aFile });
  await ok(a, "page_delete", { pages: [0] });
  await ok(a, "add_note", { page: 0, text: "A's note" });
  assert.match(await ok(a, "save", {}), new RegExp(`to ${aFile.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}\\.$`));
  // B's file and document are as B left them.
  assert.deepEqual(fs.readFileSync(bFile), bBefore);
  assert.match(await ok(b, "page_text", { page: 2 }), /Page 2/);
  assert.equal(await ok(b, "list_notes", { page: 0 }), "[]");
  assert.equal((await call(b, "undo", {})).text, "Nothing to undo.");
  // A writes nowhere in B's folder.
  const intoW = await call(a, "save", { path: path.join(w, "from-a.pdf") });
  assert.equal(intoW.isError, true);
  assert.match(intoW.text, /is outside the folders this server may read and write/);
  assert.ok(!fs.existsSync(path.join(w, "from-a.pdf")));
  assert.equal((await call(a, "open_pdf", { path: bFile })).isError, true);
  assert.equal((await call(a, "page_text", { page: 2 })).text, "page 2 is out of range (document has 2 page(s)).");
  await a.close();
  await b.close();
}

const dir = fs.mkdtempSync(path.join(os.tmpdir(), "vxm-mcp-node-"));
try {
  await overStdio(dir);
  await overHttp(dir);
  console.log("mcp client tests passed");
} finally {
  fs.rmSync(dir, { recursive: true, force: true });
  fs.rmSync(path.join(dir, "..", `${path.basename(dir)}-config`), { recursive: true, force: true });
}
