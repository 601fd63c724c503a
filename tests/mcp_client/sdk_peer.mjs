// The SDK's own MCP server with one no-op tool, the peer that
// bench/services/mcp.cpp measures the application's server against.
// Usage: node sdk_peer.mjs --stdio | --http PORT
// Over HTTP it prints "listening on http://127.0.0.1:PORT/mcp" on standard
// error once ready, and answers JSON (no event stream), one session.
import http from "node:http";
import { randomUUID } from "node:crypto";

import { McpServer } from "@modelcontextprotocol/sdk/server/mcp.js";
import { StdioServerTransport } from "@modelcontextprotocol/sdk/server/stdio.js";
import { StreamableHTTPServerTransport } from "@modelcontextprotocol/sdk/server/streamableHttp.js";

const server = new McpServer({ name: "sdk-peer", version: "1.0.0" });
server.registerTool("noop", { description: "Does nothing." }, async () => ({ content: [{ type: "text", text: "ok" }] }));

if (process.argv[2] === "--stdio") {
  await server.connect(new StdioServerTransport());
} else {
  const port = Number(process.argv[3]);
  const transport = new StreamableHTTPServerTransport({ sessionIdGenerator: () => randomUUID(), enableJsonResponse: true });
  await server.connect(transport);
  const listener = http.createServer((req, res) => {
    const chunks = [];
    req.on("data", (c) => chunks.push(c));
    req.on("end", () => {
      const body = chunks.length ? JSON.parse(Buffer.concat(chunks).toString("utf8")) : undefined;
      transport.handleRequest(req, res, body);
    });
  });
  listener.keepAliveTimeout = 60000;
  listener.listen(port, "127.0.0.1", () => console.error(`listening on http://127.0.0.1:${port}/mcp`));
}
