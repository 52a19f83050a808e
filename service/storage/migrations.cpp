#include "service/storage/migrations.h"

namespace lanternby {

namespace {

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
};

}  // namespace

std::span<const Migration> migrations() { return kMigrations; }

}  // namespace lanternby
