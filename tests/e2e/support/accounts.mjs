// Accounts for browser tests, made the way a person's browser makes them.
//
//   await page.goto(service.url);          // the page creates its key and signs in
//   const { id } = await activate(page, "Ada");

// The account behind this browser's key: signed in with the key the page created, and given a
// name (what onboarding will do once it exists) and any other profile fields ({city, country}).
export async function activate(page, name, profile = {}) {
  return page.evaluate(async ([displayName, more]) => {
    const request = (store, key) => new Promise((resolve, reject) => {
      const open = indexedDB.open("lanternby-browser-auth");
      open.onerror = () => reject(open.error);
      open.onsuccess = () => {
        const read = open.result.transaction(store).objectStore(store).get(key);
        read.onsuccess = () => { open.result.close(); resolve(read.result); };
        read.onerror = () => reject(read.error);
      };
    });
    const pair = await request("installations", "ed25519-v1");
    const base64url = (buffer) => btoa(String.fromCharCode(...new Uint8Array(buffer)))
      .replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
    const send = async (method, path, body, token) => {
      const headers = { "content-type": "application/json" };
      if (token) headers.authorization = `Bearer ${token}`;
      const answer = await fetch(path, { method, headers, body: JSON.stringify(body ?? {}) });
      if (!answer.ok) throw new Error(`${method} ${path}: ${answer.status} ${await answer.text()}`);
      return answer.json();
    };
    const challenge = await send("POST", "/v1/auth/challenge");
    const text = new TextEncoder().encode(`lanternby-auth-v1:${challenge.challengeId}:${challenge.challenge}`);
    const signature = await crypto.subtle.sign("Ed25519", pair.privateKey, text);
    const publicKey = await crypto.subtle.exportKey("raw", pair.publicKey);
    const session = await send("POST", "/v1/auth/session", {
      challengeId: challenge.challengeId, publicKey: base64url(publicKey), signature: base64url(signature) });
    const stored = await send("PUT", "/v1/me/profile", { displayName, ...more }, session.accessToken);
    return { id: stored.account.id, status: stored.account.status };
  }, [name, profile]);
}
