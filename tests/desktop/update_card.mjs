// Desktop update card test: the real host at 0.1.10 under Xvfb, onboarded and in Quiet Vale, finds a
// newer release on a fresh local service (serve --releases, made and signed by tools/release with a
// throwaway key) through "Check for updates…". The card offers "Restart now"; the archive it downloaded
// does not match its signature, so the install is refused, the card says so and the running version
// goes on. The real archive is published meanwhile: "Try again" downloads it afresh with the progress
// bar moving, installs it, and the restart starts the new version from the versions directory.
//
//   node update_card.mjs <lanternby> <lanternby-service> <service assets> <work directory>
//
// The new version is a stand-in executable that records that it was started.
import { appendFileSync, chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readlinkSync, rmSync,
         writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { check, checkScreenshot, chooseTrayItem, finish, firstLine, gdbus, onCleanup, ProbeLog, run, sleep, startChild,
         stopChild, trayItems, waitFor as waitUntil } from "./harness.mjs";

const [executable, serviceBinary, serviceAssets, work] = process.argv.slice(2);
if (!work) {
  console.error("usage: node update_card.mjs <lanternby> <lanternby-service> <service assets> <work directory>");
  process.exit(2);
}
const here = dirname(fileURLToPath(import.meta.url));
const repo = join(here, "..", "..");
rmSync(work, { recursive: true, force: true });
const home = join(work, "home"), releases = join(work, "releases"), versions = join(work, "versions");
const next = join(work, "next"), marker = join(work, "new-version-started.txt");
for (const directory of [home, releases, next, join(next, "resources")]) mkdirSync(directory, { recursive: true });

await run("minisign", ["-G", "-W", "-p", join(work, "release.pub"), "-s", join(work, "release.key")]);
const publicKey = readFileSync(join(work, "release.pub")).toString("base64");
writeFileSync(join(next, "lanternby"), `#!/bin/sh\necho "0.1.11 started from $0" >> '${marker}'\n`);
chmodSync(join(next, "lanternby"), 0o755);
writeFileSync(join(next, "resources", "version.txt"), "0.1.11\n");

const service = startChild(serviceBinary, ["serve", "--listen", "127.0.0.1:0", "--data", join(work, "service"),
                                           "--assets", serviceAssets, "--releases", releases],
                           { stdio: ["ignore", "pipe", "inherit"] });
onCleanup(() => stopChild(service));
const line = await firstLine(service, 30000);
const announced = line && line.match(/^lanternby-service: listening on (http:\/\/127\.0\.0\.1:\d+)\/?$/);
if (!check(announced, "the local service starts with --releases", line)) finish("desktop update card test");
const serviceUrl = announced[1];

async function release() {
  await run(join(repo, "tools", "release"), ["--version", "0.1.11", "--base-url", serviceUrl, "--executable",
                                             join(next, "lanternby"), "--out", releases, "--notes", "Quieter lamps"],
            { env: { ...process.env, LANTERNBY_RELEASE_KEY: join(work, "release.key") } });
}
await release();
// What a tampered mirror would serve: one byte more than was signed.
appendFileSync(join(releases, "lanternby-0.1.11-linux-x86_64.tar.br"), "x");

const probeLog = new ProbeLog(join(work, "probe.log"));
const runtime = mkdtempSync(join(tmpdir(), "lanternby-update-card-run-"));
chmodSync(runtime, 0o700);
onCleanup(() => rmSync(runtime, { recursive: true, force: true }));
const env = {
  ...process.env,
  HOME: home,
  XDG_CONFIG_HOME: join(home, ".config"),
  XDG_DATA_HOME: join(home, ".local", "share"),
  XDG_CACHE_HOME: join(home, ".cache"),
  XDG_RUNTIME_DIR: runtime,
  NO_AT_BRIDGE: "1",
  ASAN_OPTIONS: "detect_leaks=0",
  LANTERNBY_SERVICE_URL: serviceUrl,
  LANTERNBY_UPDATE_PUBLIC_KEY: publicKey,
  LANTERNBY_VERSIONS_DIR: versions,
  LANTERNBY_TEST_PROBE_SCRIPT: join(here, "update_card_probe.js"),
  LANTERNBY_TEST_PROBE_LOG: probeLog.path,
};
// The room window signs in at start: a private, unlocked Secret Service answers at once.
const keyring = startChild("gnome-keyring-daemon", ["--foreground", "--unlock", "--components=secrets"],
                           { env, stdio: ["pipe", "ignore", "inherit"] });
keyring.stdin.end("desktop-test");
onCleanup(() => stopChild(keyring));
await waitUntil("the keyring daemon to own the Secret Service", async () => {
  try {
    return await gdbus("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.GetConnectionUnixProcessID",
                       "org.freedesktop.secrets");
  } catch {
    return null;
  }
}, { timeoutMs: 30000, alive: () => keyring.running() });

const host = startChild(executable, [], { env, stdio: ["ignore", "inherit", "inherit"] });
const find = (kind) => probeLog.find("room", kind)[0];
const waitFor = (what, predicate, timeoutMs = 90000) => waitUntil(what, predicate, { timeoutMs, alive: () => host.running() });

if (!check(await waitFor("the room window in Quiet Vale", () => find("in-room")), "onboarded and in Quiet Vale"))
  finish("desktop update card test");
await chooseTrayItem(await trayItems(), "Check for updates\u2026");

const ready = await waitFor("the ready card", () => find("ready"));
check(ready && ready.report.card.copy === "Restart when you’re ready. You’ll return to your place automatically." &&
        JSON.stringify(ready.report.card.buttons) === JSON.stringify(["Later", "Restart now"]),
      "in a room the card offers \"Restart now\" (and \"Later\")", ready && ready.report.card);
await release();  // the real archive, published while the card still holds the tampered download
const failed = await waitFor("the install-failed card", () => find("install-failed"));
check(failed && failed.report.card.copy === "Your room is untouched. Check your connection and try once more." &&
        JSON.stringify(failed.report.card.buttons) === JSON.stringify(["Not now", "Try again"]),
      "an archive that does not match its signature is refused and the card says so", failed && failed.report.card);
check(host.running(), "the running version keeps running after the refusal");
check(!existsSync(join(versions, "current")), "nothing was switched by the refused archive");
await checkScreenshot(join(work, "install-failed.png"), null);

const installing = await waitFor("the second install", () => find("installing") || find("install-failed-again"));
const labels = installing ? installing.report.labels : [];
check(installing && installing.report.kind === "installing", "the fresh download installs", installing && installing.report);
const percents = labels.map((l) => (l.match(/^Downloading · (\d+)%$/) || [])[1]).filter(Boolean).map(Number);
check(labels[0] === "Downloading the update…" && labels.includes("Download complete") &&
        labels[labels.length - 1] === "Opening the new version…",
      "the progress bar goes from the download to the install", labels);
check(percents.length > 0 && percents.every((p, i) => i === 0 || p >= percents[i - 1]) && percents[percents.length - 1] === 100,
      "the percentage moves up to 100", percents);
const end = await Promise.race([host.exited, sleep(30000).then(() => null)]);
check(end && end.code === 0, "the restart replaces the host by the new version", end);
check(existsSync(marker) && readFileSync(marker, "utf8").includes(`0.1.11 started from ${join(versions, "current", "lanternby")}`),
      "the new version starts from the versions directory", existsSync(marker) ? readFileSync(marker, "utf8") : "(never)");
check(existsSync(join(versions, "current")) && readlinkSync(join(versions, "current")) === "0.1.11", "current names 0.1.11");
finish("desktop update card test");
