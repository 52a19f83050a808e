// Local servers for browser tests, each on an ephemeral port of 127.0.0.1.
//
//   startServer(dir)        the local service serving dir (when build/native/bin/lanternby-service
//                           exists), otherwise the static server below
//   startStaticServer(dir)  a small node server for dir, plus three routes the adapter harness uses:
//                             POST/GET /echo   answers {method, headers, body} as JSON
//                             GET /slow        answers after 10 s (for aborting)
//                             /ws-echo         a WebSocket that sends every text frame back
//
// Each returns { url, close() }.
import { spawn } from "node:child_process";
import { createHash } from "node:crypto";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { readFile } from "node:fs/promises";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, join, normalize, resolve, sep } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";

export const repoRoot = resolve(fileURLToPath(new URL("../../..", import.meta.url)));
export const serviceBinary = join(repoRoot, "build/native/bin/lanternby-service");

const types = {
  ".html": "text/html; charset=utf-8", ".js": "text/javascript", ".mjs": "text/javascript", ".css": "text/css",
  ".wasm": "application/wasm", ".json": "application/json", ".svg": "image/svg+xml", ".png": "image/png",
  ".wav": "audio/wav", ".webp": "image/webp", ".jpg": "image/jpeg", ".woff2": "font/woff2", ".mp3": "audio/mpeg", ".mp4": "video/mp4",
  ".txt": "text/plain; charset=utf-8",
};

export async function startServer(dir) {
  if (!existsSync(serviceBinary)) return startStaticServer(dir);
  const data = mkdtempSync(join(tmpdir(), "lanternby-e2e-data-"));
  const child = spawn(serviceBinary, ["serve", "--listen", "127.0.0.1:0", "--data", data, "--web", resolve(dir)],
                      { stdio: ["ignore", "pipe", "inherit"] });
  const lines = createInterface({ input: child.stdout });
  const url = await new Promise((resolveUrl, reject) => {
    const timer = setTimeout(() => reject(new Error("lanternby-service did not report its address within 15 s")), 15000);
    child.once("exit", (code) => reject(new Error(`lanternby-service exited early (${code})`)));
    lines.once("line", (line) => {
      clearTimeout(timer);
      const match = /^lanternby-service: listening on (http:\/\/\S+)$/.exec(line.trim());
      if (match) resolveUrl(match[1].replace(/\/$/, ""));
      else reject(new Error(`unexpected first line from lanternby-service: ${line}`));
    });
  });
  lines.on("line", () => {});  // keep draining
  return {
    url,
    async close() {
      if (child.exitCode === null) {
        const exited = new Promise((done) => child.once("exit", done));
        child.kill("SIGTERM");
        await exited;
      }
      rmSync(data, { recursive: true, force: true });
    },
  };
}

export async function startStaticServer(dir) {
  const root = resolve(dir);
  const server = createServer(async (request, response) => {
    const address = new URL(request.url, "http://127.0.0.1");
    if (address.pathname === "/echo") return echo(request, response);
    if (address.pathname === "/slow") {
      const timer = setTimeout(() => response.writeHead(200, { "content-type": "text/plain" }).end("slow"), 10000);
      request.on("close", () => clearTimeout(timer));
      return;
    }
    let path;
    try { path = decodeURIComponent(address.pathname); } catch { return response.writeHead(400).end(); }
    const file = normalize(join(root, path.endsWith("/") ? path + "index.html" : path));
    if (file !== root && !file.startsWith(root + sep)) return response.writeHead(404).end();
    try {
      const body = await readFile(file);
      const headers = { "content-type": types[extname(file)] ?? "application/octet-stream", "cache-control": "no-store",
                        "accept-ranges": "bytes" };
      // One byte range, as media elements ask for: without it an element cannot seek.
      const range = /^bytes=(\d*)-(\d*)$/.exec(request.headers.range ?? "");
      if (range && (range[1] || range[2])) {
        const start = range[1] ? Number(range[1]) : Math.max(0, body.length - Number(range[2]));
        const end = range[1] && range[2] ? Math.min(Number(range[2]), body.length - 1) : body.length - 1;
        if (start > end || start >= body.length)
          return response.writeHead(416, { "content-range": `bytes */${body.length}` }).end();
        return response.writeHead(206, { ...headers, "content-range": `bytes ${start}-${end}/${body.length}` })
          .end(body.subarray(start, end + 1));
      }
      response.writeHead(200, headers).end(body);
    } catch {
      response.writeHead(404, { "content-type": "text/plain" }).end("not found");
    }
  });
  server.on("upgrade", (request, socket) => {
    if (new URL(request.url, "http://127.0.0.1").pathname !== "/ws-echo") return socket.destroy();
    acceptEchoSocket(request, socket);
  });
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}`,
    close: () => new Promise((done) => {
      server.closeAllConnections?.();
      server.close(done);
    }),
  };
}

function echo(request, response) {
  const chunks = [];
  request.on("data", (chunk) => chunks.push(chunk));
  request.on("end", () => {
    const body = Buffer.concat(chunks).toString("utf8");
    response.writeHead(200, { "content-type": "application/json" })
      .end(JSON.stringify({ method: request.method, headers: request.headers, body }));
  });
}

// A WebSocket server for one connection (RFC 6455, text frames, close and ping), enough for an echo.
function acceptEchoSocket(request, socket) {
  const key = request.headers["sec-websocket-key"];
  if (!key) return socket.destroy();
  const accept = createHash("sha1").update(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11").digest("base64");
  socket.write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" +
               `Sec-WebSocket-Accept: ${accept}\r\n\r\n`);
  let buffer = Buffer.alloc(0);
  const send = (opcode, payload) => {
    const header = payload.length < 126 ? Buffer.from([0x80 | opcode, payload.length])
      : payload.length < 65536 ? Buffer.from([0x80 | opcode, 126, payload.length >> 8, payload.length & 255])
      : (() => { const h = Buffer.alloc(10); h[0] = 0x80 | opcode; h[1] = 127; h.writeBigUInt64BE(BigInt(payload.length), 2); return h; })();
    socket.write(Buffer.concat([header, payload]));
  };
  socket.on("data", (data) => {
    buffer = Buffer.concat([buffer, data]);
    while (buffer.length >= 2) {
      const opcode = buffer[0] & 0x0f;
      const masked = (buffer[1] & 0x80) !== 0;
      let length = buffer[1] & 0x7f, offset = 2;
      if (length === 126) { if (buffer.length < 4) return; length = buffer.readUInt16BE(2); offset = 4; }
      else if (length === 127) { if (buffer.length < 10) return; length = Number(buffer.readBigUInt64BE(2)); offset = 10; }
      const maskAt = offset;
      if (masked) offset += 4;
      if (buffer.length < offset + length) return;
      const payload = Buffer.from(buffer.subarray(offset, offset + length));
      if (masked) for (let i = 0; i < payload.length; ++i) payload[i] ^= buffer[maskAt + (i % 4)];
      buffer = buffer.subarray(offset + length);
      if (opcode === 1) send(1, payload);
      else if (opcode === 9) send(10, payload);
      else if (opcode === 8) { send(8, payload.subarray(0, 2)); socket.end(); return; }
    }
  });
  socket.on("error", () => socket.destroy());
}
