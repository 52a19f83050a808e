// Desktop update test: the real host at 0.1.10 under Xvfb finds a newer release on a fresh local
// service (serve --releases), made and signed by tools/release with a throwaway key. The first
// archive on the server does not match its signature: the install is refused and the running
// version stays. Once the real archive is published, "Check for updates…" from the tray downloads it
// with ordered progress, installs it into the versions directory, and the restart starts the new
// version from there.
//
//   node update.mjs <lanternby> <lanternby-service> <service assets> <work directory>
//
// The new version is a stand-in executable that records that it was started (a second build of the
// host with another version number would cost a whole extra build).
import { appendFileSync, chmodSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, readlinkSync, rmSync,
         writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { check, chooseTrayItem, finish, firstLine, gdbus, onCleanup, ProbeLog, run, sleep, startChild, stopChild,
         trayItems, waitFor as waitUntil } from "./harness.mjs";

const [executable, serviceBinary, serviceAssets, work] = process.argv.slice(2);
if (!executable || !serviceBinary || !serviceAssets || !work) {
  console.error("usage: node update.mjs <lanternby> <lanternby-service> <service assets> <work directory>");
  process.exit(2);
}
const here = dirname(fileURLToPath(import.meta.url));
const repo = join(here, "..", "..");
rmSync(work, { recursive: true, force: true });
const home = join(work, "home"), releases = join(work, "releases"), versions = join(work, "versions");
const next = join(work, "next"), marker = join(work, "new-version-started.txt");
for (const directory of [home, releases, next, join(next, "resources")]) mkdirSync(directory, { recursive: true });

// A throwaway release key: the host is given its public half, tools/release its secret half.
await run("minisign", ["-G", "-W", "-p", join(work, "release.pub"), "-s", join(work, "release.key")]);
const publicKey = readFileSync(join(work, "release.pub")).toString("base64");

// The version 0.1.11 "executable": records how it was started, then ends.
writeFileSync(join(next, "lanternby"), `#!/bin/sh\necho "0.1.11 started from $0" >> '${marker}'\n`);
chmodSync(join(next, "lanternby"), 0o755);
writeFileSync(join(next, "resources", "version.txt"), "0.1.11\n");

const service = startChild(serviceBinary, ["serve", "--listen", "127.0.0.1:0", "--data", join(work, "service"),
                                           "--assets", serviceAssets, "--releases", releases],
                           { stdio: ["ignore", "pipe", "inherit"] });
const line = await firstLine(service, 30000);
const announced = line && line.match(/^lanternby-service: listening on (http:\/\/127\.0\.0\.1:\d+)\/?$/);
if (!check(announced, "the local service starts with --releases", line)) finish("desktop update test");
const serviceUrl = announced[1];

async function release() {
  await run(join(repo, "tools", "release"), ["--version", "0.1.11", "--base-url", serviceUrl, "--executable",
                                             join(next, "lanternby"), "--out", releases, "--notes", "Quieter lamps"],
            { env: { ...process.env, LANTERNBY_RELEASE_KEY: join(work, "release.key") } });
}
await release();
const archive = join(releases, "lanternby-0.1.11-linux-x86_64.tar.br");
// What a tampered mirror would serve: one byte more than was signed.
appendFileSync(archive, "x");

const probeLog = new ProbeLog(join(work, "probe.log"));
const env = {
  ...process.env,
  HOME: home,
  XDG_CONFIG_HOME: join(home, ".config"),
  XDG_DATA_HOME: join(home, ".local", "share"),
  XDG_CACHE_HOME: join(home, ".cache"),
  NO_AT_BRIDGE: "1",
  ASAN_OPTIONS: "detect_leaks=0",
  LANTERNBY_SERVICE_URL: serviceUrl,
  LANTERNBY_UPDATE_PUBLIC_KEY: publicKey,
  LANTERNBY_VERSIONS_DIR: versions,
  LANTERNBY_TEST_PROBE_SCRIPT: join(here, "update_probe.js"),
  LANTERNBY_TEST_PROBE_LOG: probeLog.path,
};
// The room window signs in at start, which reads the installation key: a private, unlocked Secret
// Service answers it at once (without one, the keyring's unlock prompt would hold the host).
const runtime = mkdtempSync(join(tmpdir(), "lanternby-update-run-"));
chmodSync(runtime, 0o700);
onCleanup(() => rmSync(runtime, { recursive: true, force: true }));
env.XDG_RUNTIME_DIR = runtime;
// Run once more without it (LANTERNBY_TEST_WITHOUT_KEYRING=1): the sign-in then waits on the Secret
// Service for good, and the restart must not wait for it.
const withoutKeyring = process.env.LANTERNBY_TEST_WITHOUT_KEYRING === "1";
if (!withoutKeyring) {
  const keyring = startChild("gnome-keyring-daemon", ["--foreground", "--unlock", "--components=secrets"],
                             { env, stdio: ["pipe", "ignore", "inherit"] });
  keyring.stdin.end("desktop-test");
  onCleanup(() => stopChild(keyring));
  await waitUntil("the keyring daemon to own the Secret Service", async () => {
    try {
      return await gdbus("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.GetConnectionUnixProcessID",
                         "org.freedesktop.secrets");
    } catch {
      return null;  // no owner yet
    }
  }, { timeoutMs: 30000, alive: () => keyring.running() });
}

const host = startChild(executable, [], { env, stdio: ["ignore", "inherit", "inherit"] });
const find = (kind, extra) => probeLog.find("room", kind, extra);
const waitFor = (what, predicate, timeoutMs = 60000) => waitUntil(what, predicate, { timeoutMs, alive: () => host.running() });

// --- a release whose archive does not match its signature ---
const checked = await waitFor("the first check", () => find("checked", (r) => r.attempt === 1)[0]);
if (checked) {
  const handle = checked.report.handle;
  check(handle && handle.currentVersion === "0.1.10" && handle.version === "0.1.11" && handle.body === "Quieter lamps",
        "the host at 0.1.10 finds 0.1.11 on the local service", handle);
}
const refused = await waitFor("the first install's outcome",
                              () => find("install-failed", (r) => r.attempt === 1)[0] || find("installed")[0]);
if (refused) {
  check(refused.report.kind === "install-failed" &&
        refused.report.error === "the update's signature is not valid: it does not match the archive",
        "an archive that does not match its signature is refused", refused.report);
}
await sleep(500);
check(host.running(), "the running version keeps running");
check(!existsSync(join(versions, "current")) && !existsSync(join(versions, "0.1.11")),
      "nothing was unpacked or switched", existsSync(versions) ? readdirSync(versions) : "(no versions directory)");

// --- the real archive, found through "Check for updates…" ---
await release();
const items = await trayItems();
await chooseTrayItem(items, "Check for updates\u2026");
const downloaded = await waitFor("the second download", () => find("downloaded", (r) => r.attempt === 2)[0]);
if (downloaded) {
  const events = downloaded.report.events;
  const messages = events.filter((e) => !e.end).map((e) => e.message);
  check(events.every((e, i) => e.index === i), "the download's events arrive numbered in order", events.map((e) => e.index));
  check(messages[0] && messages[0].event === "Started" && messages[0].data.contentLength > 0,
        "Started carries the archive's length", messages[0]);
  const total = messages.filter((m) => m.event === "Progress").reduce((sum, m) => sum + m.data.chunkLength, 0);
  check(total === messages[0].data.contentLength, "the Progress chunks add up to the length", total);
  check(messages[messages.length - 1].event === "Finished" && events[events.length - 1].end === true,
        "Finished comes last, then the channel ends", messages[messages.length - 1]);
}
// The room window's own update card checks on the same tray item and may install first (outside a
// room it installs silently); either way the signed archive must install and the restart follow.
const installed = await waitFor("the install", () => find("installed", (r) => r.attempt === 2)[0] ||
                                                   (existsSync(marker) ? { byTheCard: true } : null));
check(installed, "the signed archive installs", installed);
const end = await Promise.race([host.exited, sleep(30000).then(() => null)]);
check(end && end.code === 0, "the restart replaces the host by the new version, which ends by itself", end);
check(existsSync(marker) && readFileSync(marker, "utf8").includes(`0.1.11 started from ${join(versions, "current", "lanternby")}`),
      "the restart started 0.1.11 from the versions directory", existsSync(marker) ? readFileSync(marker, "utf8") : "(never)");
check(existsSync(join(versions, "current")) && readlinkSync(join(versions, "current")) === "0.1.11",
      "current names 0.1.11", existsSync(join(versions, "current")) ? readlinkSync(join(versions, "current")) : null);
service.kill("SIGTERM");
finish("desktop update test");
