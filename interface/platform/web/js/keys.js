// The browser identity store: IndexedDB holding Web Crypto Ed25519 key pairs. The CryptoKey
// objects stay here, under handles; C++ sees only handles, public key bytes and signatures.
var LibraryLanternbyKeys = {
  lb_keys_has_crypto: function () { return typeof crypto !== 'undefined' && crypto.subtle ? 1 : 0; },
  lb_keys_has_database: function () {
    try { return typeof indexedDB !== 'undefined' && indexedDB ? 1 : 0; } catch (e) { return 0; }
  },

  // Completes with status 1 and number = database handle, or 0 and a = error.
  lb_keys_open: function (id, name, nameLength, version, store, storeLength) {
    var storeName = LB.str(store, storeLength);
    var settled = false;
    var settle = function (status, number, text) {
      if (settled) return;
      settled = true;
      LB.fire(id, status, number, text);
    };
    var request;
    try {
      request = indexedDB.open(LB.str(name, nameLength), version);
    } catch (e) {
      setTimeout(function () { settle(0, 0, LB.errorText(e)); }, 0);
      return;
    }
    request.onupgradeneeded = function () {
      var db = request.result;
      if (!db.objectStoreNames.contains(storeName)) db.createObjectStore(storeName);
    };
    request.onsuccess = function () {
      var handle = LB.nextKeyHandle++;
      LB.databases.set(handle, { db: request.result, store: storeName });
      if (settled) { request.result.close(); LB.databases.delete(handle); return; }
      settle(1, handle, null);
    };
    request.onerror = function () { settle(0, 0, LB.errorText(request.error)); };
    request.onblocked = function () { settle(0, 0, 'the key database is blocked by another tab'); };
  },
  lb_keys_close: function (handle) {
    var entry = LB.databases.get(handle);
    if (!entry) return;
    LB.databases.delete(handle);
    entry.db.close();
  },

  // Completes with status 1 and number = pair handle (0 when absent or not a usable pair).
  lb_keys_read: function (id, handle, key, keyLength) {
    var entry = LB.databases.get(handle);
    var fail = function (error) { LB.fire(id, 0, 0, LB.errorText(error)); };
    if (!entry) { setTimeout(function () { fail('the key database is closed'); }, 0); return; }
    try {
      var request = entry.db.transaction(entry.store, 'readonly').objectStore(entry.store).get(LB.str(key, keyLength));
      request.onsuccess = function () {
        var record = request.result;
        if (LB.isUsablePair(record)) {
          var pair = LB.nextKeyHandle++;
          LB.pairs.set(pair, { publicKey: record.publicKey, privateKey: record.privateKey });
          LB.fire(id, 1, pair);
        } else {
          LB.fire(id, 1, 0);
        }
      };
      request.onerror = function () { fail(request.error); };
    } catch (e) {
      setTimeout(function () { fail(e); }, 0);
    }
  },

  // A new pair with a non-extractable private key. Completes with status 1 and number = handle.
  lb_keys_generate: function (id) {
    var fail = function (error) { LB.fire(id, 0, 0, LB.errorText(error)); };
    try {
      crypto.subtle.generateKey({ name: 'Ed25519' }, false, ['sign', 'verify']).then(function (pair) {
        var handle = LB.nextKeyHandle++;
        LB.pairs.set(handle, { publicKey: pair.publicKey, privateKey: pair.privateKey });
        LB.fire(id, 1, handle);
      }, fail);
    } catch (e) {
      setTimeout(function () { fail(e); }, 0);
    }
  },

  // Stores the pair unless a usable pair is already there; a damaged entry is replaced. The read
  // and the write share one transaction, so two tabs cannot both replace it. Completes with
  // number 1 stored, 2 a usable pair already there, 0 failed.
  lb_keys_add: function (id, handle, key, keyLength, pairHandle) {
    var entry = LB.databases.get(handle), pair = LB.pairs.get(pairHandle);
    var settled = false;
    var settle = function (outcome) {
      if (settled) return;
      settled = true;
      LB.fire(id, 1, outcome);
    };
    if (!entry || !pair) { setTimeout(function () { settle(0); }, 0); return; }
    try {
      var transaction = entry.db.transaction(entry.store, 'readwrite');
      var store = transaction.objectStore(entry.store), name = LB.str(key, keyLength);
      var outcome = 0;
      var existing = store.get(name);
      existing.onsuccess = function () {
        if (LB.isUsablePair(existing.result)) { outcome = 2; return; }
        store.put({ publicKey: pair.publicKey, privateKey: pair.privateKey }, name).onsuccess = function () {
          outcome = 1;
        };
      };
      transaction.oncomplete = function () { settle(outcome); };
      transaction.onabort = transaction.onerror = function () { settle(0); };
    } catch (e) {
      setTimeout(function () { settle(0); }, 0);
    }
  },

  // Completes with status 1 and a = the 32 raw bytes.
  lb_keys_export: function (id, pairHandle) {
    var pair = LB.pairs.get(pairHandle);
    var fail = function (error) { LB.fire(id, 0, 0, LB.errorText(error)); };
    if (!pair) { setTimeout(function () { fail('unknown key'); }, 0); return; }
    crypto.subtle.exportKey('raw', pair.publicKey).then(function (raw) {
      LB.fireBytes(id, 1, 0, new Uint8Array(raw));
    }, fail);
  },
  // Completes with status 1 and a = the 64-byte signature.
  lb_keys_sign: function (id, pairHandle, message, length) {
    var pair = LB.pairs.get(pairHandle);
    var fail = function (error) { LB.fire(id, 0, 0, LB.errorText(error)); };
    if (!pair) { setTimeout(function () { fail('unknown key'); }, 0); return; }
    var data = HEAPU8.slice(message, message + length);  // copied now: the caller's buffer is not kept
    crypto.subtle.sign({ name: 'Ed25519' }, pair.privateKey, data).then(function (signature) {
      LB.fireBytes(id, 1, 0, new Uint8Array(signature));
    }, fail);
  },
  lb_keys_release: function (pairHandle) { LB.pairs.delete(pairHandle); },
};

autoAddDeps(LibraryLanternbyKeys, '$LB');
mergeInto(LibraryManager.library, LibraryLanternbyKeys);
