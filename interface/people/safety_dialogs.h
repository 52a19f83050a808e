// The dialogs that protect people: blocking, reporting (with a message as evidence), and the
// owner actions that an account with moderation rights takes against another, each proven by a
// challenge this installation (or browser) signs before the service applies it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "interface/core/api/api_client.h"
#include "interface/people/safety_dialog.h"

namespace lanternby {

// Everything a safety dialog talks to; borrowed.
struct SafetyServices {
  Platform& platform;
  ApiClient& api;
  UpdateReadiness* readiness = nullptr;
};

class BlockDialog final : public SafetyDialog {
 public:
  // Blocks through the service; `blockAction` replaces that (a conversation request answers
  // "block" instead).
  using BlockAction = std::function<void(std::function<void(Result<void>)>)>;
  BlockDialog(SafetyServices services, NodeId roomRoot, SafetyPerson person, std::function<void()> done,
              BlockAction blockAction = {});

 private:
  void confirm();
  ui::Element m_cancel, m_block, m_status;
  BlockAction m_action;
  std::function<void()> m_done;
  Liveness m_liveness;
};

class ReportDialog final : public SafetyDialog {
 public:
  // done(blocked) after the report is stored.
  ReportDialog(SafetyServices services, NodeId roomRoot, SafetyPerson person, std::function<void(bool blocked)> done,
               std::optional<SafetyEvidence> evidence = std::nullopt);

 private:
  void submit(bool block);
  SafetyServices m_services;
  SafetyPerson m_person;
  std::optional<SafetyEvidence> m_evidence;
  std::vector<ui::Element> m_reasons;
  ui::Element m_note, m_status;
  std::function<void(bool)> m_done;
  Liveness m_liveness;
};

// "room-removal", "message-mute", "profile-reset", "suspension", "permanent-ban".
struct OwnerActionKind {
  std::string_view kind;
  std::string_view title;  // with "{name}"
  std::string_view copy;
  std::string_view confirm;
};
const OwnerActionKind* ownerAction(std::string_view kind);

class OwnerActionDialog final : public SafetyDialog {
 public:
  struct Options {
    std::string kind;
    std::function<void()> onDone;
    std::optional<SafetyEvidence> message;
  };
  OwnerActionDialog(SafetyServices services, NodeId roomRoot, SafetyPerson person, Options options);

 private:
  void confirm();
  SafetyServices m_services;
  SafetyPerson m_person;
  Options m_options;
  const OwnerActionKind* m_kind;
  std::vector<ui::Element> m_durations, m_details, m_reasons;
  std::vector<std::string> m_detailOrder;  // detail values in the order they were checked
  ui::Element m_note, m_status, m_confirm;
  Liveness m_liveness;
};

// A permanent ban from a room message (accounts with the ban right).
class BanDialog final : public SafetyDialog {
 public:
  BanDialog(SafetyServices services, NodeId roomRoot, SafetyPerson person, std::function<void()> done,
            std::optional<SafetyEvidence> evidence);

 private:
  void confirm();
  SafetyServices m_services;
  SafetyPerson m_person;
  std::optional<SafetyEvidence> m_evidence;
  ui::Element m_cancel, m_confirm, m_status;
  std::function<void()> m_done;
  Liveness m_liveness;
};

}  // namespace lanternby
