// The local service for browser tests that restart it or drive it: one port and one data
// directory that survive a restart, its operator commands, and its scripted occupants.
//
//   const service = new Service({ web: "build/web/dist" });
//   await service.start();               // service.url
//   await service.admin("suspend", id, "--for", "2h");
//   const bots = service.bots("reading-room-3", 1);   ...   await bots.stop();
//   await service.close();
import { execFile, spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { promisify } from "node:util";

import { repoRoot, serviceBinary } from "./server.mjs";

const run = promisify(execFile);

export class Service {
  constructor({ web, args = [] }) {
    this.web = web;
    this.args = args;  // more `serve` options
    this.data = mkdtempSync(join(tmpdir(), "lanternby-e2e-service-"));
    this.port = 0;
  }

  async start() {
    this.child = spawn(serviceBinary, ["serve", "--listen", `127.0.0.1:${this.port}`, "--data", this.data,
                                       "--web", this.web, "--assets", join(repoRoot, "data"), ...this.args],
                       { cwd: repoRoot, stdio: ["ignore", "pipe", "inherit"] });
    const lines = createInterface({ input: this.child.stdout });
    const url = await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error("lanternby-service did not start within 15 s")), 15000);
      this.child.once("exit", (code) => reject(new Error(`lanternby-service exited early (${code})`)));
      lines.once("line", (line) => {
        clearTimeout(timer);
        const match = /^lanternby-service: listening on (http:\/\/\S+)$/.exec(line.trim());
        match ? resolve(match[1].replace(/\/$/, "")) : reject(new Error(`unexpected first line: ${line}`));
      });
    });
    lines.on("line", () => {});
    this.url = url;
    this.port = Number(new URL(url).port);
    return url;
  }

  async stop() {
    if (!this.child || this.child.exitCode !== null) return;
    const exited = new Promise((done) => this.child.once("exit", done));
    this.child.kill("SIGTERM");
    await exited;
  }

  async close() {
    await this.stop();
    rmSync(this.data, { recursive: true, force: true });
  }

  // An operator command against this service's data (and the running service); its output.
  async admin(...args) {
    const { stdout } = await run(serviceBinary, ["admin", "--data", this.data, ...args], { cwd: repoRoot });
    return stdout;
  }

  // Scripted occupants in one place; stop() lets them stand up and waits for them to go.
  bots(place, count, speed = 1) {
    const child = spawn(serviceBinary, ["bots", "--count", String(count), "--place", place, "--service", this.url,
                                        "--assets", join(repoRoot, "data"), "--speed", String(speed)],
                        { cwd: repoRoot, stdio: ["ignore", "ignore", "inherit"] });
    return {
      async stop() {
        if (child.exitCode !== null) return;
        const exited = new Promise((done) => child.once("exit", done));
        child.kill("SIGINT");
        await exited;
      },
    };
  }
}
