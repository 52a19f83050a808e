/*
 * Holds the SQL that Database::migrate() runs to bring a database up to the newest schema.
 * migrate() walks the steps in array order, skips those at or below the stored user_version and
 * runs each other step in its own transaction. Later steps depend on earlier ones: 2, 3 and 4
 * reference the accounts table from step 1, and 5 adds a column to it. The ON DELETE CASCADE
 * clauses work only because open() turns foreign_keys on for the connection. Reports reference
 * accounts without a cascade, so an account named in one cannot be deleted while the report
 * remains.
 */
#include "service/storage/migrations.h"

namespace lanternby {

namespace {

// Keep versions ascending and append new steps at the end: each step writes its own number to
// user_version, so the last one run decides the stored value. Some rules live only in the
// constraints. For accounts 'a' and 'b' a conversation must have first_id 'a' and second_id 'b';
// the swapped pair fails the CHECK, so writers sort the ids first. A mute with reactions and
// room_messages both 0 is refused, even if hide_from_room_conversation is 1. AUTOINCREMENT never
// reuses a message's seq after a delete, so stored read positions cannot come to cover a newer
// message.
constexpr Migration kMigrations[] = {
    {1, R"sql(
        CREATE TABLE accounts (
            id TEXT PRIMARY KEY,
            public_key BLOB NOT NULL UNIQUE,
            status TEXT NOT NULL,
            display_name TEXT,
            city TEXT,
            country TEXT,
            avatar_name TEXT,
            ban_until_ms INTEGER,
            ban_reference TEXT,
            conversation_request_policy TEXT NOT NULL DEFAULT 'sharing-a-place',
            can_ban INTEGER NOT NULL DEFAULT 0,
            can_moderate INTEGER NOT NULL DEFAULT 0,
            profile_reset_at_ms INTEGER,
            created_at_ms INTEGER NOT NULL,
            updated_at_ms INTEGER NOT NULL
        );

        -- Bearer tokens are kept only as their SHA-256 digest.
        CREATE TABLE sessions (
            token_hash BLOB PRIMARY KEY,
            account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
            issued_at_ms INTEGER NOT NULL,
            expires_at_ms INTEGER NOT NULL,
            revoked INTEGER NOT NULL DEFAULT 0
        );
        CREATE INDEX sessions_by_account ON sessions(account_id, issued_at_ms);

        CREATE TABLE avatars (
            name TEXT PRIMARY KEY,
            account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
            content_type TEXT NOT NULL,
            bytes BLOB NOT NULL,
            created_at_ms INTEGER NOT NULL
        );
        CREATE INDEX avatars_by_account ON avatars(account_id);

        CREATE TABLE blocks (
            blocker_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
            blocked_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
            created_at_ms INTEGER NOT NULL,
            PRIMARY KEY (blocker_id, blocked_id)
        );
        CREATE INDEX blocks_by_blocked ON blocks(blocked_id);

        -- Operator settings: minimum client version, web build id.
        CREATE TABLE settings (
            key TEXT PRIMARY KEY,
            value TEXT NOT NULL
        );

        CREATE TABLE closed_places (
            place_id TEXT PRIMARY KEY,
            closed_at_ms INTEGER NOT NULL
        );

        -- Room messages, kept a while as evidence for reports and moderation.
        CREATE TABLE room_messages (
            id TEXT PRIMARY KEY,
            place_id TEXT NOT NULL,
            sender_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
            text TEXT NOT NULL,
            at_ms INTEGER NOT NULL
        );
        CREATE INDEX room_messages_by_time ON room_messages(at_ms);
        CREATE INDEX room_messages_by_sender ON room_messages(sender_id);
    )sql"},
    {2, R"sql(
        -- One private conversation per pair of accounts, stored once with the pair in id order.
        -- It starts as a request (the requester's first message) and becomes accepted.
        CREATE TABLE conversations (
            id TEXT PRIMARY KEY,
            first_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
            second_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
            state TEXT NOT NULL CHECK (state IN ('requested', 'accepted')),
            requester_id TEXT NOT NULL,
            request_place TEXT,
            -- The recipient ignored the request: it no longer shows in that person's list.
            ignored INTEGER NOT NULL DEFAULT 0,
            -- The sequence number of the last message each side has seen.
            first_read_seq INTEGER NOT NULL DEFAULT 0,
            second_read_seq INTEGER NOT NULL DEFAULT 0,
            created_at_ms INTEGER NOT NULL,
            updated_at_ms INTEGER NOT NULL,
            UNIQUE (first_id, second_id),
            CHECK (first_id < second_id)
        );
        CREATE INDEX conversations_by_second ON conversations(second_id);

        CREATE TABLE conversation_messages (
            seq INTEGER PRIMARY KEY AUTOINCREMENT,
            id TEXT NOT NULL UNIQUE,
            conversation_id TEXT NOT NULL REFERENCES conversations(id) ON DELETE CASCADE,
            sender_id TEXT NOT NULL,
            text TEXT NOT NULL,
            at_ms INTEGER NOT NULL,
            -- What the sender's app named the attempt: a repeated attempt stores nothing new.
            client_message_id TEXT NOT NULL,
            UNIQUE (sender_id, client_message_id)
        );
        CREATE INDEX conversation_messages_by_conversation ON conversation_messages(conversation_id, seq);
    )sql"},
    {3, R"sql(
        -- The links of a public profile, in the owner's order, as the link rules normalised them.
        CREATE TABLE profile_links (
            account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
            position INTEGER NOT NULL,
            provider TEXT NOT NULL,
            url TEXT NOT NULL,
            label TEXT NOT NULL,
            PRIMARY KEY (account_id, position)
        );

        -- Choices about the public profile; an account without a row shows its history.
        CREATE TABLE profile_settings (
            account_id TEXT PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
            history_visible INTEGER NOT NULL
        );

        -- The UTC days an account sat in each place: "A little history".
        CREATE TABLE presence_days (
            account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
            place_id TEXT NOT NULL,
            day TEXT NOT NULL,
            PRIMARY KEY (account_id, day, place_id)
        );
    )sql"},
    {4, R"sql(
        -- What an account chose not to see of another (never applied by the service itself).
        CREATE TABLE mutes (
            owner_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
            muted_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
            reactions INTEGER NOT NULL,
            room_messages INTEGER NOT NULL,
            hide_from_room_conversation INTEGER NOT NULL,
            created_at_ms INTEGER NOT NULL,
            updated_at_ms INTEGER NOT NULL,
            PRIMARY KEY (owner_id, muted_id),
            CHECK (reactions OR room_messages)
        );
        CREATE INDEX mutes_by_muted ON mutes(muted_id);

        -- Reports for the operators, with a copy of the message pointed at.
        CREATE TABLE reports (
            id TEXT PRIMARY KEY,
            reporter_id TEXT NOT NULL REFERENCES accounts(id),
            target_id TEXT NOT NULL REFERENCES accounts(id),
            category TEXT NOT NULL,
            note TEXT NOT NULL,
            blocked INTEGER NOT NULL,
            evidence_kind TEXT,
            evidence_message_id TEXT,
            evidence_text TEXT,
            evidence_place_id TEXT,
            created_at_ms INTEGER NOT NULL,
            resolved_at_ms INTEGER,
            resolution TEXT
        );
        CREATE INDEX reports_by_time ON reports(created_at_ms);
    )sql"},
    {5, R"sql(
        -- A moderator's message-mute: the account's room messages are refused until then.
        ALTER TABLE accounts ADD COLUMN room_messages_muted_until_ms INTEGER;

        -- Every moderation action, with who took it, why, and the evidence as it read then.
        -- Kept when either account is deleted: the record is the service's, not theirs.
        CREATE TABLE moderation_actions (
            id TEXT PRIMARY KEY,
            actor_id TEXT NOT NULL,
            target_id TEXT NOT NULL,
            action TEXT NOT NULL,
            reason TEXT,
            note TEXT NOT NULL DEFAULT '',
            duration TEXT,
            fields TEXT,
            place_id TEXT,
            message_id TEXT,
            evidence_text TEXT,
            at_ms INTEGER NOT NULL
        );
        CREATE INDEX moderation_actions_by_target ON moderation_actions(target_id, at_ms);

        -- Anonymous usage events: no account, no address.
        CREATE TABLE product_events (
            seq INTEGER PRIMARY KEY AUTOINCREMENT,
            event TEXT NOT NULL,
            source TEXT,
            shelf TEXT,
            at_ms INTEGER NOT NULL
        );
        CREATE INDEX product_events_by_time ON product_events(at_ms);
    )sql"},
};

}  // namespace

// The span views a constant array that lives as long as the program, so callers may keep it and
// the SQL it points to. Its length comes from the array, so an appended step is picked up by
// migrate() without another edit. The array must not become empty, because the database tests call
// back() on this span to learn the newest version.
std::span<const Migration> migrations() { return kMigrations; }

}  // namespace lanternby
