// A client written from the service contract alone, run in Chromium on the service's own origin
// (fetch, WebSocket and Web Crypto Ed25519 as the browser build has them). Two people sign in with
// their own keys, finish onboarding with a name, watch the lobby, enter the reading room, sit, see
// each other and stand; a third person's connection opened during onboarding is told when the
// account becomes active. Every frame and every answer received is checked against the contract's
// field rules, and the refusals it names are checked too.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { launchBrowser } from "./support/browser.mjs";
import { repoRoot, startServer } from "./support/server.mjs";

const dist = join(repoRoot, "build/web/dist");
const shippedPlaces = JSON.parse(readFileSync(join(repoRoot, "data/places.json"), "utf8")).places;

// --- field rules of the contract -----------------------------------------------------------------

const uuidPattern = /^[0-9a-f]{8}-[0-9a-f]{4}-[1-5][0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/i;
const isoUtcPattern = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?(Z|\+00:00)$/;
const errorCodePattern = /^[a-z0-9]+(-[a-z0-9]+)*$/;
const activityKinds = ["work", "study", "read", "write", "here"];
const presenceStates = ["here", "pause", "away"];
const codePoints = (text) => [...text].length;
const isText = (value) => typeof value === "string";
const isFiniteNumber = (value) => typeof value === "number" && Number.isFinite(value);

function optionalText(value, where) {
  if (value !== undefined && value !== null) assert.ok(isText(value), `${where} is a text or null`);
}

function checkAccount(account, where) {
  assert.ok(account && typeof account === "object" && !Array.isArray(account), `${where} is an object`);
  assert.ok(isText(account.id) && uuidPattern.test(account.id), `${where}.id is a UUID: ${account.id}`);
  assert.ok(isText(account.status) && account.status.length > 0, `${where}.status is a text`);
  for (const field of ["displayName", "avatarUrl", "city", "country", "banUntil", "banReference"])
    optionalText(account[field], `${where}.${field}`);
  if (isText(account.avatarUrl))
    assert.match(account.avatarUrl, /^(\/v1\/avatars\/|https?:\/\/)/, `${where}.avatarUrl`);
  if (isText(account.country)) assert.match(account.country, /^[A-Za-z]{2}$/, `${where}.country`);
  if (isText(account.banUntil)) assert.ok(Number.isFinite(Date.parse(account.banUntil)), `${where}.banUntil`);
  if (account.conversationRequestPolicy != null)
    assert.ok(["nobody", "sharing-a-place"].includes(account.conversationRequestPolicy),
              `${where}.conversationRequestPolicy: ${account.conversationRequestPolicy}`);
  if (account.permissions != null) {
    assert.equal(typeof account.permissions, "object", `${where}.permissions`);
    for (const power of ["ban", "moderate"]) {
      const value = account.permissions[power];
      assert.ok(value === undefined || value === null || typeof value === "boolean", `${where}.permissions.${power}`);
    }
  }
}

function checkAuthSession(session) {
  assert.ok(isText(session.accessToken) && session.accessToken.length > 0, "session.accessToken is a text");
  assert.ok(isText(session.expiresAt) && isoUtcPattern.test(session.expiresAt),
            `session.expiresAt is an ISO 8601 UTC date-time: ${session.expiresAt}`);
  const lifetime = Date.parse(session.expiresAt) - Date.now();
  assert.ok(Math.abs(lifetime - 3600_000) < 120_000, `session.expiresAt is about 3600 s ahead (${lifetime} ms)`);
  checkAccount(session.account, "session.account");
}

function checkActivity(activity, where) {
  assert.ok(activity && typeof activity === "object", `${where} is an object`);
  assert.ok(activityKinds.includes(activity.kind), `${where}.kind: ${activity.kind}`);
  assert.ok(["manual", "auto"].includes(activity.source), `${where}.source: ${activity.source}`);
  const planned = activity.kind === "work" || activity.kind === "study";
  for (const field of ["detail", "focus"]) {
    if (activity[field] === undefined) continue;
    assert.ok(isText(activity[field]) && activity[field].length > 0, `${where}.${field} is a non-empty text`);
    assert.ok(codePoints(activity[field]) <= 72, `${where}.${field} is at most 72 code points`);
  }
  if (activity.focus !== undefined) assert.ok(planned, `${where}.focus only for work or study`);
  if (activity.done !== undefined) {
    assert.equal(activity.done, true, `${where}.done is exactly true`);
    assert.ok(planned, `${where}.done only for work or study`);
  }
}

function utf16Trimmed(text) { return text.trim().length; }

function checkWatching(watching, where) {
  assert.ok(watching && typeof watching === "object", `${where} is an object`);
  assert.match(String(watching.videoId), /^[A-Za-z0-9_-]{11}$/, `${where}.videoId`);
  assert.ok(isText(watching.title) && utf16Trimmed(watching.title) > 0 && watching.title.trim().length <= 160,
            `${where}.title`);
  assert.ok("channel" in watching, `${where}.channel is present`);
  assert.ok(watching.channel === null || (isText(watching.channel) && watching.channel.trim().length <= 120),
            `${where}.channel`);
  assert.equal(typeof watching.live, "boolean", `${where}.live`);
  assert.equal(typeof watching.playing, "boolean", `${where}.playing`);
  assert.ok(isFiniteNumber(watching.position) && watching.position >= 0 && watching.position <= 315_576_000,
            `${where}.position`);
  assert.ok(isFiniteNumber(watching.rate) && watching.rate >= 0.25 && watching.rate <= 2, `${where}.rate`);
  assert.ok(isFiniteNumber(watching.sampledAt) && watching.sampledAt >= 0, `${where}.sampledAt`);
}

// `you` marks the receiver's own entry, on every copy about the receiver's own account.
function checkOccupant(occupant, where, context) {
  assert.ok(occupant && typeof occupant === "object" && !Array.isArray(occupant), `${where} is an object`);
  assert.ok(isText(occupant.id) && occupant.id.length > 0, `${where}.id is a non-empty text`);
  assert.ok(isText(occupant.name) && occupant.name.length > 0, `${where}.name is a non-empty text`);
  assert.ok(isText(occupant.seatId) && context.seats.has(occupant.seatId),
            `${where}.seatId is a seat of the room: ${occupant.seatId}`);
  assert.ok(isFiniteNumber(occupant.since), `${where}.since is a finite number`);
  checkActivity(occupant.activity, `${where}.activity`);
  if (occupant.presence !== undefined)
    assert.ok(presenceStates.includes(occupant.presence), `${where}.presence: ${occupant.presence}`);
  if (occupant.avatarUrl !== undefined)
    assert.ok(isText(occupant.avatarUrl) && occupant.avatarUrl.length <= 2048, `${where}.avatarUrl`);
  if (occupant.zone !== undefined)
    assert.ok(isText(occupant.zone) && occupant.zone.length <= 100, `${where}.zone`);
  if (occupant.place !== undefined)
    assert.ok(isText(occupant.place) && codePoints(occupant.place) <= 80, `${where}.place`);
  if (occupant.origin !== undefined) assert.match(String(occupant.origin), /^[A-Za-z]{2}$/, `${where}.origin`);
  if (occupant.watching !== undefined) checkWatching(occupant.watching, `${where}.watching`);
  if (context.accountId !== undefined) {
    if (occupant.id === context.accountId) assert.equal(occupant.you, true, `${where} is the receiver's own: you true`);
    else assert.equal(occupant.you, undefined, `${where} is someone else: no you`);
  } else if (occupant.you !== undefined) {
    assert.equal(occupant.you, true, `${where}.you is exactly true`);
  }
}

function checkWindow(window, where) {
  assert.ok(isFiniteNumber(window.startedAt) && isFiniteNumber(window.until) && window.until > window.startedAt,
            `${where} is {startedAt, until} with until after startedAt`);
}

function checkSnapshot(message, context) {
  const where = message.t;
  assert.ok(Array.isArray(message.occupants), `${where}.occupants is a list`);
  const ids = new Set(), seats = new Set();
  message.occupants.forEach((occupant, index) => {
    checkOccupant(occupant, `${where}.occupants[${index}]`, context);
    assert.ok(!ids.has(occupant.id), `${where} names ${occupant.id} once`);
    assert.ok(!seats.has(occupant.seatId), `${where} puts one person on ${occupant.seatId}`);
    ids.add(occupant.id);
    seats.add(occupant.seatId);
  });
  if (message.hiddenSeats !== undefined) {
    assert.ok(Array.isArray(message.hiddenSeats), `${where}.hiddenSeats is a list`);
    for (const seat of message.hiddenSeats) assert.ok(context.seats.has(seat), `${where}.hiddenSeats: ${seat}`);
  }
  assert.ok(isFiniteNumber(message.serverTime), `${where}.serverTime is finite`);
  assert.ok(Math.abs(message.serverTime - Date.now()) < 60_000, `${where}.serverTime is the service's clock`);
  if (message.cooldowns !== undefined) {
    const { move, message: roomMessage, reactions } = message.cooldowns;
    if (move !== undefined) checkWindow(move, `${where}.cooldowns.move`);
    if (roomMessage !== undefined) checkWindow(roomMessage, `${where}.cooldowns.message`);
    if (reactions !== undefined) {
      assert.ok(Array.isArray(reactions), `${where}.cooldowns.reactions is a list`);
      reactions.forEach((entry, index) => {
        checkWindow(entry, `${where}.cooldowns.reactions[${index}]`);
        assert.ok(isText(entry.kind), `${where}.cooldowns.reactions[${index}].kind`);
        assert.ok(entry.to === null || isText(entry.to), `${where}.cooldowns.reactions[${index}].to`);
      });
    }
  }
}

function checkLobby(message) {
  assert.ok(Array.isArray(message.rooms), "lobby.rooms is a list");
  const ids = new Set();
  message.rooms.forEach((room, index) => {
    const where = `lobby.rooms[${index}]`;
    assert.ok(isText(room.id) && room.id.length > 0, `${where}.id is a non-empty text`);
    assert.ok(!ids.has(room.id), `${where}.id is unique: ${room.id}`);
    ids.add(room.id);
    assert.ok(isText(room.roomId) && room.roomId.length > 0, `${where}.roomId is a non-empty text`);
    assert.ok(isText(room.name) && room.name.length > 0, `${where}.name is a non-empty text`);
    const shipped = shippedPlaces.find((place) => place.id === room.id);
    assert.ok(shipped, `${where}.id is a place of places.json: ${room.id}`);
    assert.equal(room.roomId, shipped.roomId, `${where}.roomId matches places.json`);
    assert.equal(room.name, shipped.name, `${where}.name matches places.json`);
    assert.ok(Number.isInteger(room.count) && room.count >= 0, `${where}.count is an integer >= 0`);
    assert.ok(Number.isInteger(room.capacity) && room.capacity >= 0, `${where}.capacity is an integer >= 0`);
    if (room.full !== undefined) assert.equal(typeof room.full, "boolean", `${where}.full is a boolean`);
    assert.equal(typeof room.recommended, "boolean", `${where}.recommended is a boolean`);
  });
}

// Every message the service may send, with its members' rules (context: seats, own account id).
const serverMessages = {
  "authenticated": (m) => {
    optionalText(m.connectionId, "authenticated.connectionId");
    checkAccount(m.account, "authenticated.account");  // required: the client starts inactive without it
  },
  "account": (m) => checkAccount(m.account, "account.account"),
  "auth-required": () => {},
  "welcome": (m, context) => {
    assert.ok(isText(m.you) && m.you.length > 0, "welcome.you is a non-empty text");
    if (context.accountId !== undefined) assert.equal(m.you, context.accountId, "welcome.you is the receiver");
    checkSnapshot(m, context);
  },
  "room-state": (m, context) => {
    if (m.you !== undefined) assert.ok(isText(m.you) && m.you.length > 0, "room-state.you");
    checkSnapshot(m, context);
  },
  "hidden-seats": (m, context) => {
    assert.ok(Array.isArray(m.hiddenSeats), "hidden-seats.hiddenSeats is a list");
    for (const seat of m.hiddenSeats) assert.ok(context.seats.has(seat), `hidden-seats: ${seat}`);
  },
  "sat": (m, context) => checkOccupant(m.occupant, "sat.occupant", context),
  "updated": (m, context) => checkOccupant(m.occupant, "updated.occupant", context),
  "you-sat": (m, context) => checkOccupant(m.occupant, "you-sat.occupant", context),
  "moved": (m, context) => {
    assert.ok(isText(m.id) && m.id.length > 0, "moved.id");
    assert.ok(context.seats.has(m.seatId), `moved.seatId: ${m.seatId}`);
  },
  "you-moved": (m, context) => {
    assert.ok(context.seats.has(m.seatId), `you-moved.seatId: ${m.seatId}`);
    for (const field of ["cooldownStartedAt", "nextMoveAt"])
      if (m[field] !== undefined) assert.ok(isFiniteNumber(m[field]), `you-moved.${field}`);
  },
  "move-throttled": (m) => { if (m.until !== undefined) assert.ok(isFiniteNumber(m.until), "move-throttled.until"); },
  "seat-taken": (m) => assert.ok(isText(m.seatId), "seat-taken.seatId is a text"),
  "left": (m) => {
    assert.ok(isText(m.id) && m.id.length > 0, "left.id is a non-empty text");
    optionalText(m.reason, "left.reason");
  },
  "activity": (m) => {
    assert.ok(isText(m.id) && m.id.length > 0, "activity.id");
    checkActivity(m.activity, "activity.activity");
  },
  "presence": (m) => {
    assert.ok(isText(m.id) && m.id.length > 0, "presence.id");
    assert.ok(presenceStates.includes(m.state), `presence.state: ${m.state}`);
  },
  "watching": (m) => {
    assert.ok(isText(m.id) && m.id.length > 0, "watching.id");
    if (m.watching !== null) checkWatching(m.watching, "watching.watching");
  },
  "doorway": (m) => {
    assert.ok(Array.isArray(m.people), "doorway.people is a list");
    m.people.forEach((person, index) => {
      assert.ok(isText(person.id) && isText(person.name), `doorway.people[${index}] has a text id and name`);
      if (person.avatarUrl !== undefined) assert.ok(isText(person.avatarUrl), `doorway.people[${index}].avatarUrl`);
    });
  },
  "reacted": (m) => {
    assert.ok(isText(m.fromId) && isText(m.from), "reacted.fromId and from");
    assert.ok(m.to === null || isText(m.to), "reacted.to is a person id or null");
    assert.ok(isText(m.kind), "reacted.kind");
    if (m.cooldown !== undefined) checkWindow(m.cooldown, "reacted.cooldown");
  },
  "react-throttled": (m) => {
    assert.ok(m.to === undefined || m.to === null || isText(m.to), "react-throttled.to");
    assert.ok(isText(m.kind), "react-throttled.kind");
    for (const field of ["startedAt", "until"])
      if (m[field] !== undefined) assert.ok(isFiniteNumber(m[field]), `react-throttled.${field}`);
  },
  "room-message": (m) => {
    for (const field of ["id", "fromId", "from", "text"]) assert.ok(isText(m[field]), `room-message.${field}`);
    assert.ok(codePoints(m.text.trim()) >= 1 && codePoints(m.text.trim()) <= 200, "room-message.text 1-200");
    assert.ok(isFiniteNumber(m.at), "room-message.at");
  },
  "room-message-throttled": (m) => {
    for (const field of ["startedAt", "until"])
      if (m[field] !== undefined) assert.ok(isFiniteNumber(m[field]), `room-message-throttled.${field}`);
  },
  "room-message-rejected": (m) => optionalText(m.reason, "room-message-rejected.reason"),
  "room-message-muted": () => {},
  "conversations-changed": () => {},
  "lobby": (m) => checkLobby(m),
  "room-removed": (m) => optionalText(m.roomId, "room-removed.roomId"),
  "error": (m) => {
    for (const field of ["reason", "roomId", "suggestedRoomId"]) optionalText(m[field], `error.${field}`);
  },
  "stood": (m) => assert.ok(isText(m.roomId), "stood.roomId is a text"),
  "server-handoff": (m) => assert.equal(typeof m.retryAfterMs, "number", "server-handoff.retryAfterMs"),
  "account-banned": (m) => {
    if (m.until !== undefined) assert.ok(isText(m.until) && Number.isFinite(Date.parse(m.until)), "account-banned.until");
    optionalText(m.reference, "account-banned.reference");
    optionalText(m.discord, "account-banned.discord");
  },
  "account-deleted": () => {},
  "profile-reset-required": (m) => { if (m.account !== undefined) checkAccount(m.account, "profile-reset-required.account"); },
  "upgrade-required": (m) => optionalText(m.minimumVersion, "upgrade-required.minimumVersion"),
};

function checkServerFrame(frame, context) {
  assert.equal(frame.kind, "text", `${context.label}: every presence frame is a text frame`);
  let message;
  try { message = JSON.parse(frame.data); } catch { assert.fail(`${context.label}: frame is not JSON: ${frame.data}`); }
  assert.ok(message && typeof message === "object" && !Array.isArray(message), `${context.label}: frame is an object`);
  const check = serverMessages[message.t];
  assert.ok(check, `${context.label}: "${message.t}" is a message the service may send`);
  try {
    check(message, context);
  } catch (error) {
    error.message = `${context.label} received ${JSON.stringify(message)}: ${error.message}`;
    throw error;
  }
  return message;
}

// A failed answer carries {"error": kebab-case code}, never of the shape the start screen reserves.
function checkFailure(answer, where) {
  assert.ok(answer.status < 200 || answer.status > 299, `${where} is refused (status ${answer.status})`);
  assert.ok(answer.json && isText(answer.json.error), `${where} answers {"error": …}: ${answer.text}`);
  assert.match(answer.json.error, errorCodePattern, `${where}: error is a kebab-case code`);
  assert.doesNotMatch(answer.json.error, /^browser-.*-unavailable$/, `${where}: error is not a browser-…-unavailable text`);
}

// --- the client, inside the page -------------------------------------------------------------------

// Runs in the page: keys, signing, JSON requests and presence sockets, reachable as window.contractClient.
function installClient() {
  const base64url = (buffer) => btoa(String.fromCharCode(...new Uint8Array(buffer)))
    .replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
  const keys = new Map();
  const sockets = new Map();
  window.contractClient = {
    async newKey(name) {
      const pair = await crypto.subtle.generateKey({ name: "Ed25519" }, false, ["sign", "verify"]);
      keys.set(name, pair);
      return base64url(await crypto.subtle.exportKey("raw", pair.publicKey));
    },
    async sign(name, text) {
      return base64url(await crypto.subtle.sign({ name: "Ed25519" }, keys.get(name).privateKey,
                                                new TextEncoder().encode(text)));
    },
    async request(method, path, { body, token } = {}) {
      const headers = {};
      if (token) headers.authorization = `Bearer ${token}`;
      if (body !== undefined) headers["content-type"] = "application/json";
      const response = await fetch(path, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
      const text = await response.text();
      let json = null;
      try { json = JSON.parse(text); } catch {}
      return { status: response.status, text, json };
    },
    open(name) {
      return new Promise((resolve, reject) => {
        const scheme = location.protocol === "https:" ? "wss:" : "ws:";
        const socket = new WebSocket(`${scheme}//${location.host}/presence`);
        const entry = { socket, frames: [], closed: null, wake: () => {} };
        sockets.set(name, entry);
        socket.onmessage = (event) => {
          entry.frames.push(typeof event.data === "string" ? { kind: "text", data: event.data }
                                                          : { kind: "binary", data: "" });
          entry.wake();
        };
        socket.onclose = (event) => {
          entry.closed = { code: event.code, reason: event.reason };
          entry.wake();
          reject(new Error(`presence socket closed before opening (${event.code})`));
        };
        socket.onopen = () => resolve();
      });
    },
    send(name, message) { sockets.get(name).socket.send(JSON.stringify(message)); },
    close(name) { sockets.get(name)?.socket.close(1000); },
    // The frames up to and including the first whose `t` is `type`; all frames so far when none comes in time.
    async take(name, type, timeoutMs) {
      const entry = sockets.get(name);
      const deadline = Date.now() + timeoutMs;
      for (;;) {
        const index = entry.frames.findIndex((frame) => {
          try { return JSON.parse(frame.data).t === type; } catch { return false; }
        });
        if (index >= 0) return { frames: entry.frames.splice(0, index + 1), found: true, closed: entry.closed };
        const left = deadline - Date.now();
        if (left <= 0 || entry.closed) return { frames: entry.frames.splice(0), found: false, closed: entry.closed };
        await new Promise((resolve) => {
          const timer = setTimeout(resolve, left);
          entry.wake = () => { clearTimeout(timer); resolve(); };
        });
      }
    },
    async drain(name, quietMs) {
      await new Promise((resolve) => setTimeout(resolve, quietMs));
      const entry = sockets.get(name);
      return { frames: entry.frames.splice(0), closed: entry.closed };
    },
  };
}

// One presence connection, seen from node: every frame it receives is checked and kept.
class Presence {
  constructor(page, label, seats) {
    this.page = page;
    this.label = label;
    this.seats = seats;
    this.accountId = undefined;  // known once "authenticated" named the account
    this.received = [];
  }
  async open() { await this.page.evaluate((name) => window.contractClient.open(name), this.label); }
  async send(message) {
    await this.page.evaluate(([name, body]) => window.contractClient.send(name, body), [this.label, message]);
  }
  #accept(frames) {
    return frames.map((frame) => {
      const message = checkServerFrame(frame, { label: this.label, seats: this.seats, accountId: this.accountId });
      this.received.push(message);
      return message;
    });
  }
  // The next message of `type` (every frame before it is checked too).
  async take(type, timeoutMs = 5000) {
    const result = await this.page.evaluate(([name, wanted, timeout]) => window.contractClient.take(name, wanted, timeout),
                                            [this.label, type, timeoutMs]);
    const messages = this.#accept(result.frames);
    if (!result.found)
      assert.fail(`${this.label}: no "${type}" within ${timeoutMs} ms; received ${JSON.stringify(messages)}` +
                  (result.closed ? `; closed with ${result.closed.code} ${result.closed.reason}` : ""));
    return messages.at(-1);
  }
  // The next message of `type` that satisfies `wanted`.
  async takeUntil(type, wanted, timeoutMs = 5000, what = "matching") {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const left = deadline - Date.now();
      const last = this.received.findLast((m) => m.t === type);
      if (left <= 0)
        assert.fail(`${this.label}: no ${what} "${type}" within ${timeoutMs} ms; the last one was ${JSON.stringify(last)}`);
      let message;
      try { message = await this.take(type, left); } catch (error) {
        error.message += `; the last "${type}" was ${JSON.stringify(last)}; wanted ${what}`;
        throw error;
      }
      if (wanted(message)) return message;
    }
  }
  async drain(quietMs = 500) {
    const result = await this.page.evaluate(([name, quiet]) => window.contractClient.drain(name, quiet),
                                            [this.label, quietMs]);
    return this.#accept(result.frames);
  }
  async close() { await this.page.evaluate((name) => window.contractClient.close(name), this.label); }
  count(type, wanted = () => true) { return this.received.filter((m) => m.t === type && wanted(m)).length; }
}

// --- the walk through -----------------------------------------------------------------------------

describe("a client written from the contract", () => {
  let server, browser, page, seats;
  const ada = { key: "ada", name: "Ada Quill", city: "Lisbon", country: "pt", zone: "Europe/Lisbon",
                activity: { kind: "work", source: "manual", detail: "the report", focus: "Quarterly review" } };
  const bram = { key: "bram", name: "Bram Okafor", zone: "Africa/Lagos",
                 activity: { kind: "read", source: "manual", detail: "The Left Hand of Darkness" } };
  let lobbyBaseline;  // reading-room's count before anyone here sat

  const client = (method, ...args) => page.evaluate(([name, list]) => window.contractClient[name](...list), [method, args]);
  const request = (method, path, options = {}) => client("request", method, path, options);

  async function signIn(person) {
    const challenge = await request("POST", "/v1/auth/challenge");
    assert.ok(challenge.status >= 200 && challenge.status <= 299, `challenge answered ${challenge.status}`);
    assert.ok(isText(challenge.json?.challengeId) && isText(challenge.json?.challenge),
              `challenge is {challengeId, challenge}: ${challenge.text}`);
    const signature = await client("sign", person.key,
                                   `lanternby-auth-v1:${challenge.json.challengeId}:${challenge.json.challenge}`);
    const session = await request("POST", "/v1/auth/session",
                                  { body: { challengeId: challenge.json.challengeId, publicKey: person.publicKey, signature } });
    assert.ok(session.status >= 200 && session.status <= 299, `session answered ${session.status}: ${session.text}`);
    checkAuthSession(session.json);
    return session.json;
  }

  before(async () => {
    server = await startServer(dist);
    browser = await launchBrowser();
    page = await browser.newPage();
    // A plain document the service itself serves, so the client runs on its origin without the
    // interface starting (a page fulfilled by the test would be refused the loopback socket).
    await page.goto(`${server.url}/places.json`);
    await page.evaluate(installClient);
    const seatList = await request("GET", "/rooms/reading-room/seats.json");
    assert.equal(seatList.status, 200);
    seats = new Set(seatList.json.seats.map((seat) => seat.id));
    assert.ok(seats.size >= 2, "the reading room has seats");
    for (const person of [ada, bram]) person.publicKey = await client("newKey", person.key);
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });

  test("each person signs the challenge and gets a session for a new account in onboarding", async () => {
    for (const person of [ada, bram]) {
      assert.match(person.publicKey, /^[A-Za-z0-9_-]{43}$/, "the raw key is 43 base64url characters");
      const session = await signIn(person);
      assert.ok(!["active", "temporarily_banned", "permanently_banned", "deleted"].includes(session.account.status),
                `a new key's account is in onboarding: ${session.account.status}`);
      assert.ok(session.account.displayName == null, "a new account has no name yet");
      person.session = session;
      person.id = session.account.id;
    }
    assert.notEqual(ada.id, bram.id, "two keys are two accounts");
    assert.notEqual(ada.session.accessToken, bram.session.accessToken);
  });

  test("a wrong signature is refused as an authentication failure and uses up the challenge", async () => {
    const challenge = (await request("POST", "/v1/auth/challenge")).json;
    const signedText = `lanternby-auth-v1:${challenge.challengeId}:${challenge.challenge}`;
    // Bram's signature over Ada's challenge text presented with Ada's key.
    const wrong = await request("POST", "/v1/auth/session", {
      body: { challengeId: challenge.challengeId, publicKey: ada.publicKey, signature: await client("sign", "bram", signedText) },
    });
    checkFailure(wrong, "a wrong signature");
    assert.equal(wrong.status, 401, "a wrong signature answers 401");
    assert.equal(wrong.json.error, "authentication-failed");
    // The challenge was marked used by that attempt: even the right signature is refused now.
    const replay = await request("POST", "/v1/auth/session", {
      body: { challengeId: challenge.challengeId, publicKey: ada.publicKey, signature: await client("sign", "ada", signedText) },
    });
    checkFailure(replay, "a used challenge");
  });

  test("an account call without a token is refused as unauthorized", async () => {
    const answer = await request("PUT", "/v1/me/profile", { body: { displayName: "Nobody Here" } });
    checkFailure(answer, "a call without a token");
    assert.equal(answer.status, 401);
    assert.equal(answer.json.error, "unauthorized");
  });

  test("each finishes onboarding with a display name and the account is active", async () => {
    for (const person of [ada, bram]) {
      const body = { displayName: person.name };
      if (person.city) body.city = person.city;
      if (person.country) body.country = person.country;
      const answer = await request("PUT", "/v1/me/profile", { body, token: person.session.accessToken });
      assert.ok(answer.status >= 200 && answer.status <= 299, `profile answered ${answer.status}: ${answer.text}`);
      checkAccount(answer.json?.account, "profile answer.account");
      assert.equal(answer.json.account.id, person.id, "the answer's account is the caller's");
      assert.equal(answer.json.account.status, "active");
      assert.equal(answer.json.account.displayName, person.name);
      assert.equal(answer.json.account.city ?? null, person.city ?? null);
      assert.equal(answer.json.account.country ?? null, person.country ?? null);
    }
    // The same key signs in again to the same, now active, account; both tokens stay good.
    const again = await signIn(ada);
    assert.equal(again.account.id, ada.id, "one key is one account");
    assert.equal(again.account.status, "active");
    ada.secondToken = again.accessToken;
  });

  test("each opens the presence channel and authenticates", async () => {
    for (const person of [ada, bram]) {
      person.presence = new Presence(page, person.key, seats);
      await person.presence.open();
      await person.presence.send({ t: "authenticate", accessToken: person.session.accessToken,
                                   clientVersion: "0.1.10", protocolVersion: 1 });
      const authenticated = await person.presence.take("authenticated");
      assert.equal(authenticated.account.id, person.id, "authenticated names the account");
      assert.equal(authenticated.account.status, "active");
      person.presence.accountId = person.id;
    }
  });

  test("Ada watches the lobby and gets every shipped place", async () => {
    await ada.presence.send({ t: "watch-lobby" });
    const lobby = await ada.presence.take("lobby");
    assert.deepEqual(lobby.rooms.map((room) => room.id).sort(), shippedPlaces.map((place) => place.id).sort(),
                     "every shipped place is listed");
    for (const room of lobby.rooms) assert.equal(room.capacity, seats.size, `${room.id} holds as many as its seats`);
    lobbyBaseline = lobby.rooms.find((room) => room.id === "reading-room").count;
  });

  test("Bram enters the reading room and sits; Ada's lobby counts him", async () => {
    await bram.presence.send({ t: "hello", roomId: "reading-room", zone: bram.zone });
    const welcome = await bram.presence.take("welcome");
    assert.equal(welcome.you, bram.id);
    assert.ok(!welcome.occupants.some((occupant) => occupant.id === bram.id), "Bram is not seated yet");
    await bram.presence.take("doorway");
    const taken = new Set([...welcome.occupants.map((o) => o.seatId), ...(welcome.hiddenSeats ?? [])]);
    bram.seatId = [...seats].find((seat) => !taken.has(seat));
    assert.ok(bram.seatId, "a free seat");

    await bram.presence.send({ t: "sit", seatId: bram.seatId, activity: bram.activity, presence: "here" });
    const youSat = await bram.presence.take("you-sat");
    assert.equal(youSat.occupant.id, bram.id);
    assert.equal(youSat.occupant.name, bram.name);
    assert.equal(youSat.occupant.seatId, bram.seatId);
    assert.deepEqual(youSat.occupant.activity, bram.activity);
    if (youSat.occupant.presence !== undefined) assert.equal(youSat.occupant.presence, "here");
    if (youSat.occupant.zone !== undefined) assert.equal(youSat.occupant.zone, bram.zone);
    bram.since = youSat.occupant.since;

    await ada.presence.takeUntil("lobby", (lobby) =>
      lobby.rooms.find((room) => room.id === "reading-room").count === lobbyBaseline + 1);
  });

  test("Ada enters and sees Bram; his seat is refused to her; she sits elsewhere and Bram sees her", async () => {
    await ada.presence.send({ t: "hello", roomId: "reading-room", zone: ada.zone });
    const welcome = await ada.presence.take("welcome");
    assert.equal(welcome.you, ada.id);
    const seen = welcome.occupants.find((occupant) => occupant.id === bram.id);
    assert.ok(seen, "Ada's snapshot has Bram");
    assert.equal(seen.name, bram.name);
    assert.equal(seen.seatId, bram.seatId);
    assert.equal(seen.since, bram.since, "since is when he sat");
    assert.deepEqual(seen.activity, bram.activity);
    assert.ok(!(welcome.hiddenSeats ?? []).includes(bram.seatId), "Bram's seat is not hidden from Ada");

    await ada.presence.send({ t: "sit", seatId: bram.seatId, activity: ada.activity, presence: "here" });
    const refused = await ada.presence.take("seat-taken");
    assert.equal(refused.seatId, bram.seatId, "the taken seat is refused");
    await ada.presence.send({ t: "sit", seatId: "no-such-seat", activity: ada.activity, presence: "here" });
    assert.equal((await ada.presence.take("seat-taken")).seatId, "no-such-seat", "a seat the room lacks is refused");

    const taken = new Set([...welcome.occupants.map((o) => o.seatId), ...(welcome.hiddenSeats ?? [])]);
    ada.seatId = [...seats].find((seat) => !taken.has(seat));
    await ada.presence.send({ t: "sit", seatId: ada.seatId, activity: ada.activity, presence: "here" });
    const youSat = await ada.presence.take("you-sat");
    assert.equal(youSat.occupant.seatId, ada.seatId);
    assert.deepEqual(youSat.occupant.activity, ada.activity);

    const sat = await bram.presence.takeUntil("sat", (message) => message.occupant.id === ada.id);
    assert.equal(sat.occupant.name, ada.name);
    assert.equal(sat.occupant.seatId, ada.seatId);
    assert.equal(sat.occupant.since, youSat.occupant.since);
    assert.deepEqual(sat.occupant.activity, ada.activity);
    assert.equal(sat.occupant.place, ada.city, "the occupant's place is the city");
    assert.equal(sat.occupant.origin, ada.country, "the occupant's origin is the country");
    if (sat.occupant.zone !== undefined) assert.equal(sat.occupant.zone, ada.zone);
  });

  test("a fresh lobby watch counts both in the reading room", async () => {
    ada.lobby = new Presence(page, "ada-lobby", seats);
    await ada.lobby.open();
    await ada.lobby.send({ t: "authenticate", accessToken: ada.secondToken, clientVersion: "0.1.10", protocolVersion: 1 });
    assert.equal((await ada.lobby.take("authenticated")).account.id, ada.id);
    ada.lobby.accountId = ada.id;
    await ada.lobby.send({ t: "watch-lobby" });
    const lobby = await ada.lobby.take("lobby");
    assert.equal(lobby.rooms.find((room) => room.id === "reading-room").count, lobbyBaseline + 2);
  });

  test("Ada stands: she is told it is recorded, Bram sees her leave, the lobby counts one", async () => {
    await ada.presence.send({ t: "stand" });
    const stood = await ada.presence.take("stood");
    assert.equal(stood.roomId, "reading-room");
    const left = await bram.presence.takeUntil("left", (message) => message.id === ada.id);
    assert.equal(left.reason, "stood");
    // Exactly one arrival and one departure of Ada reached Bram; no refusal of hers reached him.
    await bram.presence.drain(500);
    assert.equal(bram.presence.count("sat", (m) => m.occupant.id === ada.id), 1, "one sat for Ada");
    assert.equal(bram.presence.count("left", (m) => m.id === ada.id), 1, "one left for Ada");
    assert.equal(bram.presence.count("seat-taken"), 0);
    await ada.presence.drain(200);

    // The lobby watcher was told two sit there; the change to one must reach it.
    await ada.lobby.takeUntil("lobby", (lobby) =>
      lobby.rooms.find((room) => room.id === "reading-room").count === lobbyBaseline + 1,
                              5000, `reading-room count ${lobbyBaseline + 1}`);
    for (const connection of [ada.presence, ada.lobby, bram.presence]) await connection.close();
  });

  test("a connection opened during onboarding is told when the account becomes active", async () => {
    const cora = { key: "cora", name: "Cora Lind" };
    cora.publicKey = await client("newKey", cora.key);
    const session = await signIn(cora);
    const presence = new Presence(page, "cora", seats);
    await presence.open();
    await presence.send({ t: "authenticate", accessToken: session.accessToken, clientVersion: "0.1.10", protocolVersion: 1 });
    const authenticated = await presence.take("authenticated");
    assert.equal(authenticated.account.id, session.account.id);
    assert.notEqual(authenticated.account.status, "active", "the account is still in onboarding");
    presence.accountId = session.account.id;

    const answer = await request("PUT", "/v1/me/profile", { body: { displayName: cora.name }, token: session.accessToken });
    assert.equal(answer.json?.account?.status, "active");
    const pushed = await presence.take("account");
    assert.equal(pushed.account.id, session.account.id);
    assert.equal(pushed.account.status, "active");
    assert.equal(pushed.account.displayName, cora.name);
    await presence.close();
  });
});
