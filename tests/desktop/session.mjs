// Desktop session test: the real host, with its installation key in a private, unlocked Secret
// Service and a freshly started local service, gives its pages a session through the native
// commands; after both programs start again on the same keyring and service data, the same
// installation key brings back the same account.
//
//   node session.mjs <lanternby> <lanternby-service> <lanternby-test-stored-secret> <web build>
//                    <service assets> <work directory>
//
// Runs inside xvfb-run and dbus-run-session (see CMakeLists.txt) and starts gnome-keyring-daemon on
// that bus. session_probe.js makes the pages' calls. Saves <work>/lobby.png and <work>/room.png (the
// room window of the second start in the lobby, then seated in a place) and exits non-zero when a
// check failed.
import { createPrivateKey, createPublicKey, verify } from "node:crypto";
import { chmodSync, existsSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { check, checkScreenshot, chooseTrayItem, finish, firstLine, gdbus, onCleanup, ProbeLog, run, sleep, startChild,
         stopChild, trayItems, trayProperty, waitFor } from "./harness.mjs";

const [executable, serviceBinary, storedSecret, webBuild, serviceAssets, work] = process.argv.slice(2);
if (!work) {
  console.error("usage: node session.mjs <lanternby> <lanternby-service> <lanternby-test-stored-secret> " +
                "<web build> <service assets> <work directory>");
  process.exit(2);
}
for (const [path, what] of [[executable, "the host"], [serviceBinary, "the local service"],
                            [storedSecret, "the Secret Service reader"]]) {
  if (!check(existsSync(path), `${what} exists`, path)) finish("desktop session test");
}

const here = dirname(fileURLToPath(import.meta.url));
rmSync(work, { recursive: true, force: true });
mkdirSync(work, { recursive: true });
// The keyring, the pages' storage and the service's data live in a private directory that is removed
// at the end (after every child has been ended); the log and the screenshot stay in <work>.
const scratch = mkdtempSync(join(tmpdir(), "lanternby-desktop-"));
onCleanup(() => rmSync(scratch, { recursive: true, force: true }));
const home = join(scratch, "home");
const runtime = join(scratch, "run");
const serviceData = join(scratch, "service");
for (const directory of [home, runtime, serviceData]) mkdirSync(directory, { recursive: true });
chmodSync(runtime, 0o700);

const probeLog = new ProbeLog(join(work, "probe.log"));
const env = {
  ...process.env,
  HOME: home,
  XDG_RUNTIME_DIR: runtime,
  XDG_CONFIG_HOME: join(home, ".config"),
  XDG_DATA_HOME: join(home, ".local", "share"),
  XDG_CACHE_HOME: join(home, ".cache"),
  NO_AT_BRIDGE: "1",
  ASAN_OPTIONS: "detect_leaks=0",
  LANTERNBY_TEST_PROBE_SCRIPT: join(here, "session_probe.js"),
  LANTERNBY_TEST_PROBE_LOG: probeLog.path,
};
delete env.LANTERNBY_SERVICE_URL;

// --- a private Secret Service: the login keyring, created unlocked ---
const keyring = startChild("gnome-keyring-daemon", ["--foreground", "--unlock", "--components=secrets"],
                           { env, stdio: ["pipe", "ignore", "inherit"] });
keyring.stdin.end("desktop-test");
const secrets = "org.freedesktop.secrets";
const busOwner = async (name) => {
  try {
    const answer = await gdbus("org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus.GetConnectionUnixProcessID", name);
    return Number(answer.match(/uint32 (\d+)/)[1]);
  } catch {
    return null;  // no owner yet
  }
};
const owner = await waitFor("the keyring daemon to own the Secret Service", () => busOwner(secrets),
                            { timeoutMs: 30000, alive: () => keyring.running() });
if (!check(owner === keyring.pid, "the Secret Service on the test's bus is the private keyring daemon",
           { owner, keyring: keyring.pid })) {
  finish("desktop session test");
}

// The installation key items in the Secret Service, read by a plain libsecret client.
async function storedKeys() {
  const { stdout } = await run(storedSecret, ["service=co.brackwell.lanternby.installation", "account=installation-ed25519-v1"],
                               { env, timeout: 30000 });
  const lines = stdout.split("\n").filter(Boolean);
  return { texts: lines.filter((l) => l.startsWith("unlocked ")).map((l) => l.slice("unlocked ".length)),
           locked: lines.filter((l) => l === "locked").length };
}

// --- base64url and Ed25519, checked independently of the host ---
const isBase64url = (text, bytes) => typeof text === "string" && /^[A-Za-z0-9_-]+$/.test(text) &&
  Buffer.from(text, "base64url").length === bytes && Buffer.from(text, "base64url").toString("base64url") === text;
function publicKeyOfSeed(seedText) {
  const pkcs8Prefix = Buffer.from("302e020100300506032b657004220420", "hex");
  const key = createPrivateKey({ key: Buffer.concat([pkcs8Prefix, Buffer.from(seedText, "base64url")]), format: "der", type: "pkcs8" });
  return createPublicKey(key).export({ format: "jwk" }).x;
}
function signatureVerifies(publicKey, message, signature) {
  const key = createPublicKey({ key: { kty: "OKP", crv: "Ed25519", x: publicKey }, format: "jwk" });
  return verify(null, Buffer.from(message, "utf8"), key, Buffer.from(signature, "base64url"));
}

// --- the local service ---
let service = null;
let serviceUrl = null;
async function startService() {
  // The web build is not needed by the host (its pages are embedded); the service serves it when it exists.
  const web = existsSync(join(webBuild, "index.html")) ? ["--web", webBuild] : [];
  service = startChild(serviceBinary, ["serve", "--listen", "127.0.0.1:0", "--data", serviceData, ...web,
                                       "--assets", serviceAssets], { env, stdio: ["ignore", "pipe", "inherit"] });
  const line = await firstLine(service, 30000);
  const announced = line && line.match(/^lanternby-service: listening on (http:\/\/127\.0\.0\.1:\d+)\/?$/);
  if (!check(announced, "the local service starts and announces its loopback address", line)) finish("desktop session test");
  serviceUrl = announced[1];
}
// How the service answers a request that needs an active account: an onboarding account's token is
// recognised (403 "account-inactive"), a token it never issued is not (401).
async function answerToToken(token) {
  const response = await fetch(`${serviceUrl}/v1/me/blocks`, { headers: { authorization: `Bearer ${token}` } });
  const body = await response.json().catch(() => null);
  return `${response.status} ${body && body.error}`;
}

// --- the host ---
const sessionMembers = ["accessToken", "expiresAt", "account"];
const accountMembers = ["id", "status", "displayName", "avatarUrl", "city", "country", "banUntil", "banReference",
                        "conversationRequestPolicy", "permissions"];
const sameList = (a, b) => JSON.stringify(a) === JSON.stringify(b);

// Checks one `auth_session` outcome; gives the record, or null.
function checkSession(outcome, what, status) {
  if (!check(outcome && outcome.ok, `${what}: auth_session gives a session`, outcome)) return null;
  const session = JSON.parse(outcome.text);
  const account = session.account || {};
  const expiresAt = Date.parse(session.expiresAt);
  check(sameList(Object.keys(session), sessionMembers) && sameList(Object.keys(account), accountMembers),
        `${what}: the record has its members in order, the absent ones as null`,
        { session: Object.keys(session), account: Object.keys(account) });
  check(typeof session.accessToken === "string" && session.accessToken.length > 0 && Number.isFinite(expiresAt) &&
        expiresAt > Date.now(), `${what}: it holds a token and a future expiresAt`, session.expiresAt);
  check(typeof account.id === "string" && account.id.length > 0 && account.status === status,
        `${what}: its account has an id and the status ${status}`, account);
  return session;
}

async function startHost(label) {
  probeLog.since = Date.now();
  const startedAt = Date.now();
  const host = startChild(executable, [], { env: { ...env, LANTERNBY_SERVICE_URL: serviceUrl },
                                            stdio: ["ignore", "inherit", "inherit"] });
  // One budget for the whole start, generous for a loaded two-core machine, so that a host that never
  // answers still leaves the test inside CTest's timeout.
  const deadline = startedAt + 75000;
  const hostWait = (what, predicate) => waitFor(`${label}: ${what}`, predicate,
                                                { timeoutMs: Math.max(0, deadline - Date.now()), alive: () => host.running() });
  const painted = await hostWait("the room page's first paint", () => probeLog.find("room", "painted")[0]);
  const room = await hostWait("the room page's session calls", () => probeLog.find("room", "session")[0]);
  const pill = await hostWait("the pill page's session", () => probeLog.find("pill", "session")[0]);
  if (room) console.log(`# ${label}: the room page had its session calls answered ${room.wallMs - startedAt} ms after the start`);
  return { host, painted, room: room && room.report, pill: pill && pill.report };
}

async function quitHost(label, host) {
  try {
    await chooseTrayItem(await trayItems(), "Quit Lanternby");
  } catch (error) {
    check(false, `${label}: the tray's menu answers`, String(error));
  }
  const end = await Promise.race([host.exited, sleep(20000).then(() => null)]);
  check(end && end.code === 0, `${label}: the host exits with code 0 after Quit Lanternby`, end);
  await stopChild(host, { signal: "SIGKILL" });
}

// Checks what one start of the host gave its pages; gives the account id, the renewed token and
// the public key.
async function checkPages(label, started, status) {
  const { room, pill } = started;
  const result = {};
  if (!room) return result;
  const first = checkSession(room.first, `${label}, room page`, status);
  if (first) {
    check(room.cached.ok && room.cached.value.accessToken === first.accessToken,
          `${label}: asked again, the host answers its cached session`, room.cached);
  }
  check(room.forgotten.ok && room.forgotten.value === null, `${label}: auth_forget_session answers null`, room.forgotten);
  const renewed = checkSession(room.renewed, `${label}, after auth_forget_session`, status);
  if (first && renewed) {
    check(renewed.account.id === first.account.id && renewed.accessToken !== first.accessToken,
          `${label}: after forgetting, a new exchange gives a new token for the same account`,
          { first: first.account.id, renewed: renewed.account.id });
    const answers = [await answerToToken(renewed.accessToken), await answerToToken(renewed.accessToken + "x")];
    const expected = status === "active" ? "200 undefined" : "403 account-inactive";
    check(answers[0] === expected && answers[1].startsWith("401"),
          `${label}: the service knows the page's token as an ${status} account's (and an altered one not at all)`, answers);
    result.accountId = first.account.id;
    result.token = renewed.accessToken;
  }
  if (pill) {
    const pillSession = checkSession(pill.first, `${label}, pill page`, status);
    if (pillSession && first) {
      check(pillSession.account.id === first.account.id, `${label}: the pill page has the same account`, pillSession.account);
    }
  }

  const signed = room.signed;
  if (check(signed.ok && sameList(Object.keys(JSON.parse(signed.text)), ["publicKey", "signature"]),
            `${label}: auth_sign_moderation_challenge gives { publicKey, signature }`, signed)) {
    const { publicKey, signature } = signed.value;
    const wellFormed = isBase64url(publicKey, 32) && isBase64url(signature, 64);
    check(wellFormed, `${label}: a 32-byte public key and a 64-byte signature in base64url`, signed.value);
    if (wellFormed) {
      check(signatureVerifies(publicKey, room.message, signature) && !signatureVerifies(publicKey, room.message + " ", signature),
            `${label}: the signature verifies over the moderation text's UTF-8 bytes, and only over them`, room.message);
    }
    result.publicKey = publicKey;
  }
  check(!room.refused.ok && room.refused.error === "invalid moderation challenge",
        `${label}: an authentication text is refused for a moderation signature`, room.refused);
  return result;
}

async function checkStoredKey(label, publicKey) {
  const stored = await storedKeys();
  check(stored.texts.length === 1 && stored.locked === 0,
        `${label}: the Secret Service holds one installation key item`, { items: stored.texts.length, locked: stored.locked });
  const text = stored.texts[0];
  if (check(isBase64url(text, 32) && text.length === 43, `${label}: the stored text is a 43-character base64url seed`,
            text && text.length)) {
    check(publicKeyOfSeed(text) === publicKey, `${label}: the host signs with the key derived from the stored seed`);
  }
  return text;
}

// --- first start: a new installation ---
await startService();
const firstStart = await startHost("first start");
if (firstStart.painted) {
  check(firstStart.painted.report.href === "lanternby://app/index.html" && firstStart.painted.report.inHost,
        "the room window shows the embedded interface with the host flag", firstStart.painted.report);
}
if (!firstStart.room) {
  await stopChild(firstStart.host, { signal: "SIGKILL" });
  finish("desktop session test");
}
const first = await checkPages("first start", firstStart, "onboarding");
const storedText = await checkStoredKey("first start", first.publicKey);

// A new installation's room window shows onboarding; the probe goes through it (a name is what it
// takes) and the window goes on to the lobby.
const onboarding = await waitFor("the room window's onboarding", () => probeLog.find("room", "onboarding")[0],
                                 { timeoutMs: 60000, alive: () => firstStart.host.running() });
check(onboarding && onboarding.report.title === "What should we call you?",
      "a new installation's room window shows onboarding", onboarding && onboarding.report);
await checkScreenshot(join(work, "onboarding.png"), firstStart.painted);
const onboarded = await waitFor("the lobby after onboarding", () => probeLog.find("room", "onboarded")[0],
                                { timeoutMs: 60000, alive: () => firstStart.host.running() });
check(Boolean(onboarded), "onboarding completes in the room window and the lobby follows");
await quitHost("first start", firstStart.host);

// --- both programs start again, on the same keyring and service data ---
const serviceEnd = await stopChild(service);
check(serviceEnd.code === 0 || serviceEnd.signal === "SIGTERM", "the local service ends when asked", serviceEnd);
await startService();
// Two of the service's scripted occupants sit in the place the pill remembers.
const bots = startChild(serviceBinary, ["bots", "--count", "2", "--place", "reading-room", "--service", serviceUrl,
                                        "--assets", serviceAssets, "--speed", "50"], { env, stdio: ["ignore", "ignore", "inherit"] });
onCleanup(() => stopChild(bots));
const secondStart = await startHost("second start");
const second = await checkPages("second start", secondStart, "active");
if (first.accountId && second.accountId) {
  check(second.accountId === first.accountId && second.token !== first.token,
        "after both restart, the same installation key brings back the same account with a new token",
        { first: first.accountId, second: second.accountId });
}
check(first.publicKey && second.publicKey === first.publicKey, "the public key is the same after the restart",
      { first: first.publicKey, second: second.publicKey });
const storedAgain = await checkStoredKey("second start", second.publicKey);
check(storedAgain === storedText, "the stored key is not replaced by a restart");

// --- the interface: the lobby in the room window, the count in the pill ---
const lobby = await waitFor("the room window's lobby", () => probeLog.find("room", "lobby")[0],
                            { timeoutMs: 60000, alive: () => secondStart.host.running() });
check(lobby && lobby.report.seen.portals.length === 3,
      "an active account's room window, back from the place it remembered, shows the lobby with every place's live count",
      lobby && lobby.report.seen);
const badge = await waitFor("the pill's badge", () => probeLog.find("pill", "pill-badge")[0],
                            { timeoutMs: 60000, alive: () => secondStart.host.running() });
check(badge && badge.report.seen.here === "2 here" && badge.report.seen.mine === "not sitting",
      "the pill window shows how many people are in the remembered place", badge && badge.report.seen);

await checkScreenshot(join(work, "lobby.png"), secondStart.painted);

// --- the room window enters the place and the user sits; the pill counts them ---
const seated = await waitFor("the seated room", () => probeLog.find("room", "seated")[0],
                             { timeoutMs: 90000, alive: () => secondStart.host.running() });
check(seated && seated.report.seen.plate && seated.report.seen.people >= 2 && seated.report.seen.seat,
      "the room window enters the place and shows the user seated beside the people already there",
      seated && seated.report.seen);
const pillSeated = await waitFor("the pill counting the user", () => probeLog.find("pill", "pill-seated")[0],
                                 { timeoutMs: 60000, alive: () => secondStart.host.running() });
check(pillSeated && parseInt(pillSeated.report.seen.here, 10) >= 2 && /\d/.test(pillSeated.report.seen.mine),
      "the pill counts the user once they sit, with their own sitting time", pillSeated && pillSeated.report.seen);

// --- the tray's "Settings…" opens the settings panel in the room window ---
check(!probeLog.find("room", "settings-open")[0], "the settings panel is closed before the tray asks for it");
await chooseTrayItem(await trayItems(), "Settings…");
const settings = await waitFor("the settings panel", () => probeLog.find("room", "settings-open")[0],
                               { timeoutMs: 30000, alive: () => secondStart.host.running() });
check(settings && settings.report.seen.label === "Settings" && settings.report.seen.focused === "profile-panel__close",
      "the tray's Settings… opens the settings panel with focus on its close button", settings && settings.report.seen);
await sleep(500);
await checkScreenshot(join(work, "settings.png"), secondStart.painted);

// --- what `make run` shows: the room window with the interface, and the tray icon ---
const icon = (await trayProperty("IconName")).match(/'([^']*)'/);
check(icon && icon[1].endsWith(".png") && existsSync(icon[1]), "the tray icon shows the application's icon file", icon && icon[1]);
const status = await trayProperty("Status");
check(status.includes("'Active'"), "the tray icon is active", status);
await sleep(1000);
await checkScreenshot(join(work, "room.png"), secondStart.painted);
await quitHost("second start", secondStart.host);

await stopChild(service);
await stopChild(keyring);
finish("desktop session test");
